// GdiFontProvider's shaping: Uniscribe items in visual order, each shaped and
// placed in its face, split where characters need a fallback face; and
// Uniscribe's bidi levels.
#include <algorithm>
#include <climits>

#include "subtitle_filter/gdi_font_provider.h"
#include "win/unique_handle.h"

namespace subtitle_filter {
namespace {

// What lies past this many units of a run is not shaped at all: Uniscribe's
// buffers are sized by int, and a subtitle line this long is no text anyone
// reads at once. (Shorter runs are still shaped in stretches, below.)
constexpr std::size_t kMaxShapedUnits = 1 << 20;

char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& length) {
    const char16_t c = text[i];
    length = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
        length = 2;
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return c;
}

// Uniscribe under Wine gives up on very long items (a 100,000-character line
// came back as a few unbreakable lines), so a long piece is shaped in
// stretches of at most this many units, each ending after a space where it can.
constexpr std::size_t kShapedStretch = 4096;

// The length of the first stretch of `text` (or its last, from the end).
std::size_t StretchLength(std::u16string_view text, bool fromEnd) {
    if (text.size() <= kShapedStretch) return text.size();
    const std::size_t start = fromEnd ? text.size() - kShapedStretch : 0;
    const std::u16string_view window = text.substr(start, kShapedStretch);
    if (!fromEnd) {
        const std::size_t space = window.rfind(u' ');
        if (space != std::u16string_view::npos && space > 0) return space + 1;
        std::size_t n = kShapedStretch;
        if (text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;  // keep a surrogate pair whole
        return n;
    }
    const std::size_t space = window.find(u' ');
    if (space != std::u16string_view::npos && space + 1 < window.size())
        return kShapedStretch - space - 1;
    std::size_t n = kShapedStretch;
    if (text[text.size() - n] >= 0xDC00 && text[text.size() - n] < 0xE000) --n;
    return n;
}

}  // namespace

int GdiFontProvider::Itemize(std::u16string_view text, int level) {
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // Given a control and a state, ScriptItemize runs the whole bidi algorithm.
    SCRIPT_CONTROL control{};
    SCRIPT_STATE state{};
    state.uBidiLevel = static_cast<WORD>(level);
    int count = 0;
    items_.resize(std::max<std::size_t>(items_.size(), 16));
    HRESULT hr = E_OUTOFMEMORY;
    while ((hr = ScriptItemize(units, length, static_cast<int>(items_.size()) - 1, &control, &state,
                               items_.data(), &count)) == E_OUTOFMEMORY &&
           items_.size() <= text.size() + 1) {
        items_.resize(items_.size() * 2);
    }
    return FAILED(hr) ? 0 : count;
}

int GdiFontProvider::BidiLevels(std::u16string_view text, int base,
                                std::vector<std::uint8_t>& levels) {
    const std::size_t size = text.size();
    text = text.substr(0, kMaxShapedUnits);  // what lies past it is not shaped either
    if (base != 0 && base != 1) {
        // The first strong character's direction (rules P2 and P3).
        base = 0;
        characterTypes_.resize(text.size());
        if (!text.empty() &&
            GetStringTypeW(CT_CTYPE2, reinterpret_cast<const wchar_t*>(text.data()),
                           static_cast<int>(text.size()), characterTypes_.data())) {
            for (const WORD type : characterTypes_) {
                if (type == C2_LEFTTORIGHT) break;
                if (type == C2_RIGHTTOLEFT) {
                    base = 1;
                    break;
                }
            }
        }
    }
    levels.assign(size, static_cast<std::uint8_t>(base));
    const int count = text.empty() ? 0 : Itemize(text, base);
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint8_t>(items_[i].a.s.uBidiLevel);
        std::fill(levels.begin() + items_[i].iCharPos, levels.begin() + items_[i + 1].iCharPos,
                  level);
    }
    return base;
}

void GdiFontProvider::Shape(render::FaceId faceId, std::u16string_view text, bool rightToLeft,
                            std::vector<render::ShapedGlyph>& out) {
    out.clear();
    if (!Get(faceId) || text.empty()) return;
    if (const auto* shaped = shapedRuns_.Find(faceId, text, rightToLeft)) {
        out.assign(shaped->begin(), shaped->end());
        return;
    }
    ShapeRun(faceId, text.substr(0, kMaxShapedUnits), rightToLeft, out);
    shapedRuns_.Store(faceId, text, rightToLeft, out);
}

void GdiFontProvider::ShapeRun(render::FaceId faceId, std::u16string_view text, bool rightToLeft,
                               std::vector<render::ShapedGlyph>& out) {
    const int count = Itemize(text, rightToLeft ? 1 : 0);
    if (count <= 0) {
        MapEachCodePoint(faceId, text, 0, out);
        return;
    }
    // Items in visual order, as the bidirectional levels place them.
    levels_.resize(static_cast<std::size_t>(count));
    visualToLogical_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) levels_[i] = static_cast<BYTE>(items_[i].a.s.uBidiLevel);
    if (FAILED(ScriptLayout(count, levels_.data(), visualToLogical_.data(), nullptr))) {
        for (int i = 0; i < count; ++i) visualToLogical_[i] = i;
    }
    // Nothing below itemises again, so the items stay as they are.
    for (const int logical : visualToLogical_) {
        const int start = items_[logical].iCharPos;
        const int end = items_[logical + 1].iCharPos;
        ShapeWithFallbacks(faceId, text.substr(start, end - start),
                           static_cast<std::uint32_t>(start), items_[logical].a, out);
    }
}

void GdiFontProvider::ShapeWithFallbacks(render::FaceId faceId, std::u16string_view text,
                                         std::uint32_t base, const SCRIPT_ANALYSIS& analysis,
                                         std::vector<render::ShapedGlyph>& out) {
    // Pieces of the item, each set in the face that has its characters.
    std::vector<Piece>& pieces = pieces_;
    pieces.clear();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t codePoint = CodePointAt(text, i, length);
        render::FaceId face = FindGlyph(faceId, codePoint).face;
        // Marks and joiners stay with the character before them.
        const bool attaches = (codePoint >= 0x300 && codePoint < 0x370) ||
                              (codePoint >= 0x200B && codePoint <= 0x200F) ||
                              (codePoint >= 0xFE00 && codePoint <= 0xFE0F);
        if (!pieces.empty() && (pieces.back().face == face || attaches)) {
            pieces.back().end = i + length;
        } else {
            pieces.push_back({face, i, i + length});
        }
        i += length;
    }
    // A right-to-left item's pieces run from right to left.
    if (analysis.fRTL) std::reverse(pieces.begin(), pieces.end());
    for (const Piece& piece : pieces) {
        std::u16string_view part = text.substr(piece.begin, piece.end - piece.begin);
        const std::uint32_t partBase = base + static_cast<std::uint32_t>(piece.begin);
        // Stretches in visual order: from the end for a right-to-left item.
        while (!part.empty()) {
            const std::size_t n = StretchLength(part, analysis.fRTL);
            const std::size_t at = analysis.fRTL ? part.size() - n : 0;
            const std::u16string_view stretch = part.substr(at, n);
            const std::uint32_t stretchBase =
                partBase + static_cast<std::uint32_t>(stretch.data() - text.data() - piece.begin);
            if (!ShapeItem(piece.face, stretch, stretchBase, analysis, out))
                MapEachCodePoint(piece.face, stretch, stretchBase, out);
            if (analysis.fRTL)
                part.remove_suffix(n);
            else
                part.remove_prefix(n);
        }
    }
}

bool GdiFontProvider::ShapeItem(render::FaceId faceId, std::u16string_view text, std::uint32_t base,
                                SCRIPT_ANALYSIS analysis, std::vector<render::ShapedGlyph>& out) {
    Face* face = Get(faceId);
    if (!face || text.empty()) return face != nullptr;
    const win::UniqueSelection selected = win::Select(dc_.get(), face->font.get());
    const auto* units = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    clusters_.resize(text.size());
    std::size_t capacity = text.size() * 3 / 2 + 16;  // Uniscribe's own suggestion
    int glyphCount = 0;
    HRESULT hr = E_OUTOFMEMORY;
    for (int attempt = 0; attempt < 4 && hr == E_OUTOFMEMORY; ++attempt, capacity *= 2) {
        glyphIds_.resize(capacity);
        visual_.resize(capacity);
        hr =
            ScriptShape(dc_.get(), &face->script, units, length, static_cast<int>(capacity),
                        &analysis, glyphIds_.data(), clusters_.data(), visual_.data(), &glyphCount);
        if (hr == USP_E_SCRIPT_NOT_IN_FONT) {
            // Shape by the face's character map alone.
            analysis.eScript = SCRIPT_UNDEFINED;
            hr = E_OUTOFMEMORY;
            capacity /= 2;
        }
    }
    if (FAILED(hr) || glyphCount <= 0) return false;
    advances_.resize(static_cast<std::size_t>(glyphCount));
    offsets_.resize(static_cast<std::size_t>(glyphCount));
    ABC abc{};
    if (FAILED(ScriptPlace(dc_.get(), &face->script, glyphIds_.data(), glyphCount, visual_.data(),
                           &analysis, advances_.data(), offsets_.data(), &abc))) {
        return false;
    }

    // Each glyph's cluster: the first character that maps to it; glyphs no
    // character maps to belong to the cluster before them in reading order.
    std::vector<std::uint32_t>& cluster = glyphClusters_;
    cluster.assign(static_cast<std::size_t>(glyphCount), UINT_MAX);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const WORD g = clusters_[i];
        if (g < glyphCount) cluster[g] = std::min(cluster[g], static_cast<std::uint32_t>(i));
    }
    const bool rtl = analysis.fRTL;
    std::uint32_t last = 0;
    for (int k = 0; k < glyphCount; ++k) {
        const int g = rtl ? glyphCount - 1 - k : k;
        if (cluster[g] == UINT_MAX) cluster[g] = last;
        last = cluster[g];
    }
    const double em = face->pixelsPerEm;
    for (int g = 0; g < glyphCount; ++g) {
        render::ShapedGlyph glyph;
        glyph.ref = {faceId, glyphIds_[g]};
        glyph.advance = advances_[g] / em;
        glyph.offsetX = offsets_[g].du / em;
        glyph.offsetY = -offsets_[g].dv / em;
        glyph.cluster = base + cluster[g];
        out.push_back(glyph);
    }
    return true;
}

void GdiFontProvider::MapEachCodePoint(render::FaceId faceId, std::u16string_view text,
                                       std::uint32_t base, std::vector<render::ShapedGlyph>& out) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t codePoint = CodePointAt(text, i, length);
        render::ShapedGlyph glyph;
        glyph.ref = FindGlyph(faceId, codePoint);
        glyph.cluster = base + static_cast<std::uint32_t>(i);
        if (Face* face = Get(glyph.ref.face)) {
            const win::UniqueSelection selected = win::Select(dc_.get(), face->font.get());
            const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
            GLYPHMETRICS metrics{};
            if (GetGlyphOutlineW(dc_.get(), glyph.ref.glyph,
                                 GGO_METRICS | GGO_GLYPH_INDEX | GGO_UNHINTED, &metrics, 0, nullptr,
                                 &identity) != GDI_ERROR) {
                glyph.advance = metrics.gmCellIncX / face->pixelsPerEm;
            }
        }
        out.push_back(glyph);
        i += length;
    }
}

}  // namespace subtitle_filter
