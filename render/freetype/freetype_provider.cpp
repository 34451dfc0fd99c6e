/*
 * Loads font files into FreeType faces, each with a HarfBuzz font beside it, and answers matching,
 * metrics, shaping and outline requests in fractions of the em. MatchFace picks a loaded face and
 * pairs it with any synthetic bold or slant as a Variant, whose 1-based position is the FaceId the
 * other calls take. Shape replaces glyphs its face lacks through FindGlyph, so one run can name
 * several faces, and GlyphOutline applies the synthesis to the points. Calls share one shaping
 * buffer, FreeType's glyph slots and the growing variant list, so they must not run at the same
 * time.
 */
#include "render/freetype/freetype_provider.h"

#include "render/freetype/bidi_levels.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <unordered_map>

namespace render {
namespace {

// GDI's synthetic bold widens strokes by about a thirtieth of the em; its
// synthetic italic slants by about 12 degrees.
constexpr double kSyntheticBold = 1.0 / 32;
constexpr double kSyntheticSlant = 0.21;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Folds only A to Z; other letters must match exactly.
bool SameFamily(std::u16string_view a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

// One face of a loaded file.
struct Loaded {
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    std::u16string family;
    int weight = 400;
    bool italic = false;
};

// A loaded face with the synthesis its match needs: what a FaceId names.
struct Variant {
    std::size_t loaded = 0;
    bool bold = false;
    bool slant = false;
};

// Reads one code point and moves i past it, two units for a surrogate pair. A lone surrogate is
// returned as it is. i must be below text.size().
int Decode(std::u16string_view text, std::size_t& i) {
    const char16_t c = text[i++];
    if (c >= 0xD800 && c < 0xDC00 && i < text.size() && text[i] >= 0xDC00 && text[i] < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    return c;
}

}  // namespace

struct FreeTypeProvider::Impl {
    FT_Library library = nullptr;
    std::u16string defaultFamily;
    std::vector<Loaded> loaded;
    std::vector<Variant> variants;                                   // FaceId - 1
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> memory;  // bytes of memory faces
    std::unordered_map<std::uint64_t, GlyphRef> fallback;            // (face, code point)
    hb_buffer_t* buffer = hb_buffer_create();  // reused: a warm Shape allocates nothing
    BidiLevelFinder bidi;

    // Takes ownership of face: it is either kept in loaded or released here, so the caller must
    // not use it after a false result.
    bool Load(FT_Face face) {
        if (!face) return false;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return false;
        }
        Loaded l;
        l.face = face;
        // The HarfBuzz face holds its own reference to the FreeType face and the font holds one to
        // the HarfBuzz face, so the local reference can be dropped at once.
        hb_face_t* hbFace = hb_ft_face_create_referenced(face);
        l.shaper = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        // With the scale equal to the em size, shaping positions come out in font units, and Shape
        // divides them by the same em.
        hb_font_set_scale(l.shaper, face->units_per_EM, face->units_per_EM);
        for (const char* p = face->family_name ? face->family_name : ""; *p; ++p)
            l.family.push_back(static_cast<unsigned char>(*p));
        // Without an OS/2 table the weight is known only as bold or not, taken as 700 or 400.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        l.weight = os2 ? os2->usWeightClass : (face->style_flags & FT_STYLE_FLAG_BOLD ? 700 : 400);
        l.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        loaded.push_back(std::move(l));
        return true;
    }

    bool LoadAll(const std::uint8_t* bytes, std::size_t size, const char* path) {
        FT_Face first = nullptr;
        if ((path ? FT_New_Face(library, path, 0, &first)
                  : FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &first)) != 0)
            return false;
        // Read before Load, which releases the face when it is not scalable.
        const FT_Long count = first->num_faces;
        bool any = Load(first);
        // Load stands first in the || so that later faces are still loaded after one has
        // succeeded. A face that fails to open is passed over.
        for (FT_Long i = 1; i < count; ++i) {
            FT_Face face = nullptr;
            if ((path ? FT_New_Face(library, path, i, &face)
                      : FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), i, &face)) ==
                0)
                any = Load(face) || any;
        }
        return any;
    }

    // Returns the existing id for an equal combination, so that caches keyed by FaceId hit again.
    // Entries are never removed or reordered, which keeps ids valid for the provider's life.
    FaceId VariantOf(std::size_t l, bool bold, bool slant) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            const Variant& x = variants[v];
            if (x.loaded == l && x.bold == bold && x.slant == slant) return FaceId(v + 1);
        }
        variants.push_back({l, bold, slant});
        return FaceId(variants.size());
    }

    const Variant* Get(FaceId id) const {
        return id == kNoFace || id > variants.size() ? nullptr : &variants[id - 1];
    }
};

FreeTypeProvider::FreeTypeProvider(std::u16string defaultFamily) : impl_(std::make_unique<Impl>()) {
    FT_Init_FreeType(&impl_->library);
    impl_->defaultFamily = std::move(defaultFamily);
}

FreeTypeProvider::~FreeTypeProvider() {
    // Fonts and faces must go before the library that made them. The bytes behind memory faces
    // outlive this body, because impl_ is destroyed after it.
    for (Loaded& l : impl_->loaded) {
        hb_font_destroy(l.shaper);
        FT_Done_Face(l.face);
    }
    if (impl_->library) FT_Done_FreeType(impl_->library);
    hb_buffer_destroy(impl_->buffer);
}

bool FreeTypeProvider::AddFontFile(const std::string& path) {
    return impl_->library && impl_->LoadAll(nullptr, 0, path.c_str());
}

int FreeTypeProvider::AddFontFolder(const std::string& folder) {
    std::error_code error;
    std::vector<std::string> files;
    // A folder that can't be opened sets error and yields no entries, so the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());  // the same faces in the same order every run
    int count = 0;
    for (const std::string& file : files) count += AddFontFile(file) ? 1 : 0;
    return count;
}

bool FreeTypeProvider::AddFontData(std::span<const std::uint8_t> bytes) {
    if (!impl_->library || bytes.empty()) return false;
    // FreeType reads a memory face from the given buffer for as long as the face lives, so the
    // bytes are copied and kept in memory. If LoadAll fails, no face was kept and the copy can go.
    auto copy = std::make_unique<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    if (!impl_->LoadAll(copy->data(), copy->size(), nullptr)) return false;
    impl_->memory.push_back(std::move(copy));
    return true;
}

FaceId FreeTypeProvider::MatchFace(const FaceRequest& request) {
    Impl& impl = *impl_;
    if (impl.loaded.empty()) return kNoFace;
    // Returns the index of the family's face with the lowest score, or -1 when the family is not
    // loaded. For weight 400 italic, an upright 400 scores 500 and an italic 700 scores 300, so
    // the italic wins.
    auto best = [&](std::u16string_view family) -> std::ptrdiff_t {
        std::ptrdiff_t found = -1;
        int bestScore = 0;
        for (std::size_t l = 0; l < impl.loaded.size(); ++l) {
            const Loaded& face = impl.loaded[l];
            if (!SameFamily(family, face.family)) continue;
            // A slant the face lacks is synthesised, a slant it has cannot be removed.
            const int score =
                std::abs(face.weight - request.weight) + (face.italic == request.italic ? 0
                                                          : face.italic                 ? 2000
                                                                                        : 500);
            // The strict comparison leaves a tie with the face loaded first, so loading order
            // matters.
            if (found < 0 || score < bestScore) {
                found = static_cast<std::ptrdiff_t>(l);
                bestScore = score;
            }
        }
        return found;
    };
    std::ptrdiff_t l = best(request.family);
    if (l < 0) l = best(impl.defaultFamily);
    // With neither family present, the first loaded face serves whatever its style.
    if (l < 0) l = 0;
    const Loaded& face = impl.loaded[static_cast<std::size_t>(l)];
    // Bold is synthesised only across the 600 line: a request for 700 emboldens a 500 face but not
    // a 600 one.
    return impl.VariantOf(static_cast<std::size_t>(l), request.weight >= 600 && face.weight < 600,
                          request.italic && !face.italic);
}

FaceMetrics FreeTypeProvider::Metrics(FaceId id) {
    FaceMetrics m;
    const Variant* v = impl_->Get(id);
    if (!v) return m;
    FT_Face face = impl_->loaded[v->loaded].face;
    const double em = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // Tables with both values zero, like missing tables, fall through to the face's own ascender
    // and descender.
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        m.ascent = os2->usWinAscent / em;
        m.descent = os2->usWinDescent / em;
    } else {
        m.ascent = face->ascender / em;
        // FreeType's descender is normally negative, below the baseline, while descent is kept
        // positive.
        m.descent = -face->descender / em;
    }
    // FreeType gives the underline's centre, y up.
    m.underlineThickness = std::max<double>(face->underline_thickness, 1) / em;
    // The result is the line's upper edge, measured downwards from the baseline. With an em of
    // 1000, a centre at -100 and a thickness of 50, it is 0.1 - 0.025 = 0.075.
    m.underlinePosition = -face->underline_position / em - m.underlineThickness / 2;
    if (os2 && os2->yStrikeoutSize > 0) {
        m.strikeOutThickness = os2->yStrikeoutSize / em;
        m.strikeOutPosition = os2->yStrikeoutPosition / em;
    } else {
        m.strikeOutThickness = m.underlineThickness;
        m.strikeOutPosition = m.ascent * 0.3;
    }
    return m;
}

GlyphRef FreeTypeProvider::FindGlyph(FaceId id, char32_t codePoint) {
    Impl& impl = *impl_;
    const Variant* v = impl.Get(id);
    if (!v) return {id, 0};
    if (const FT_UInt g = FT_Get_Char_Index(impl.loaded[v->loaded].face, codePoint)) return {id, g};
    // Only characters the asked face lacks get this far, so the map stays small.
    const std::uint64_t key = (std::uint64_t{id} << 32) | codePoint;
    if (auto it = impl.fallback.find(key); it != impl.fallback.end()) return it->second;
    // If no face has the character, glyph 0 of the asked face is the answer. That is cached too,
    // which saves repeating the whole search.
    GlyphRef found{id, 0};
    // The default family first, then every face in loading order.
    const FaceId preferred = MatchFace({impl.defaultFamily, 400, false});
    std::vector<std::size_t> order;
    if (const Variant* p = impl.Get(preferred)) order.push_back(p->loaded);
    // The preferred face turns up a second time here, which only repeats a failed lookup.
    for (std::size_t l = 0; l < impl.loaded.size(); ++l) order.push_back(l);
    for (const std::size_t l : order) {
        if (const FT_UInt g = FT_Get_Char_Index(impl.loaded[l].face, codePoint)) {
            found = {impl.VariantOf(l, v->bold, v->slant), g};
            break;
        }
    }
    impl.fallback.emplace(key, found);
    return found;
}

void FreeTypeProvider::Shape(FaceId id, std::u16string_view text, bool rightToLeft,
                             std::vector<ShapedGlyph>& out) {
    out.clear();
    Impl& impl = *impl_;
    const Variant* v = impl.Get(id);
    if (!v || text.empty()) return;
    const Loaded& face = impl.loaded[v->loaded];
    const double em = face.face->units_per_EM;
    hb_buffer_t* buffer = impl.buffer;
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    // Clearing the buffer also reset its direction. It has to be set before the guess, which fills
    // in only what is unset and would otherwise derive a direction from the text.
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);  // the script and language
    hb_shape(face.shaper, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // Read before the loop, because FindGlyph may grow variants and leave v dangling. The extra
    // advance makes room for the strokes GlyphOutline widens by the same amount.
    const double bolden = v->bold ? kSyntheticBold : 0;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g;
        // The buffer was filled from UTF-16, so a cluster is a unit index into text. After
        // shaping, codepoint holds a glyph index, with 0 for a missing glyph.
        g.cluster = info[i].cluster;
        g.ref = {id, info[i].codepoint};
        g.advance = pos[i].x_advance / em + bolden;
        g.offsetX = pos[i].x_offset / em;
        // HarfBuzz offsets point up, the layout's point down.
        g.offsetY = -pos[i].y_offset / em;
        if (info[i].codepoint == 0 && g.cluster < text.size()) {
            // Missing here: the fallback face's glyph with its own advance.
            std::size_t at = g.cluster;
            g.ref = FindGlyph(id, static_cast<char32_t>(Decode(text, at)));
            // Looked up after FindGlyph, which may have added this variant. The fallback face can
            // have another em, so its advance is divided by its own: 1024 units of 2048 give 0.5.
            // When no face has the glyph, HarfBuzz's advance stays.
            const Variant* fv = impl.Get(g.ref.face);
            FT_Face ff = impl.loaded[fv->loaded].face;
            if (g.ref.glyph != 0 && FT_Load_Glyph(ff, g.ref.glyph, FT_LOAD_NO_SCALE) == 0)
                g.advance = ff->glyph->metrics.horiAdvance / double(ff->units_per_EM) + bolden;
        }
        out.push_back(g);
    }
}  // HarfBuzz gives right-to-left runs in visual order too

int FreeTypeProvider::BidiLevels(std::u16string_view paragraph, int base,
                                 std::vector<std::uint8_t>& levels) {
    return impl_->bidi.Find(paragraph, base, levels);
}

void FreeTypeProvider::GlyphOutline(GlyphRef glyph, Path& out) {
    out.Clear();
    const Variant* v = impl_->Get(glyph.face);
    if (!v) return;
    FT_Face face = impl_->loaded[v->loaded].face;
    // Unscaled loading gives font units and needs no size set on the face. It also refills the
    // slot, so emboldening from an earlier call does not add up.
    if (FT_Load_Glyph(face, glyph.glyph,
                      FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                          FT_LOAD_IGNORE_TRANSFORM) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    FT_Outline* outline = &face->glyph->outline;
    const double em = face->units_per_EM;
    if (v->bold) {
        // In whole font units: 64 for an em of 2048, and 31 for an em of 1000, where 31.25 is cut
        // off.
        const FT_Pos strength = static_cast<FT_Pos>(kSyntheticBold * em);
        FT_Outline_EmboldenXY(outline, strength, strength);
    }
    struct Sink {
        Path* path;
        double scale;
        double slant;
        bool open = false;
        // Scales to ems, shears, then flips y to point down. The shear uses the upward y, so the
        // baseline stays put: a point 0.7 em up moves 0.147 em right when slanted.
        Vec2 At(const FT_Vector* p) const {
            const double y = p->y * scale;
            return {p->x * scale + y * slant, -y};
        }
    } sink{&out, 1.0 / em, v->slant ? kSyntheticSlant : 0.0};
    // Zeroed so that shift and delta leave the coordinates unchanged. The callbacks return 0 to go
    // on; another value would stop the decomposition.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        // FreeType reports no contour ends, so each contour is closed when the next one starts,
        // and the last one after the decomposition.
        if (s->open) s->path->Close();
        s->path->MoveTo(s->At(to));
        s->open = true;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->path->LineTo(s->At(to));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->path->QuadTo(s->At(c), s->At(to));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* s = static_cast<Sink*>(user);
        s->path->CubicTo(s->At(c1), s->At(c2), s->At(to));
        return 0;
    };
    if (FT_Outline_Decompose(outline, &funcs, &sink) != 0) {
        // A failure can come midway, so the contours already written are dropped.
        out.Clear();
        return;
    }
    if (sink.open) out.Close();
}

}  // namespace render
