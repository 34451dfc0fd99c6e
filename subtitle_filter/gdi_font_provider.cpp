/*
 * Hands out numbered faces made through GDI and answers for their metrics, glyphs and outlines.
 * MatchFace turns a family name into a face through Open, which creates a font, checks what GDI
 * really gave, and reuses a face it already has. FindGlyph asks that face first and then the
 * fallback faces, and remembers the answer. Faces are only ever appended, so an id stays valid for
 * the provider's life, while adding font data drops the remembered matches, glyphs and shaped
 * runs.
 */
#include "subtitle_filter/gdi_font_provider.h"

#include <algorithm>
#include <array>
#include <cwctype>

#include "subtitle_filter/gdi_glyph_outline.h"

namespace subtitle_filter {
namespace {

// The face used when the script's is not there: the common Windows faces
// first, then those Wine's prefix and Debian provide.
constexpr std::array<const wchar_t*, 6> kDefaultFamilies = {
    L"Arial", L"Tahoma", L"Segoe UI", L"Microsoft Sans Serif", L"DejaVu Sans", L"Liberation Sans"};

// Tried in order for a character the face lacks: wide-coverage faces of
// Windows (Cyrillic, Greek, CJK, Korean, Indic, symbols), then Linux ones.
constexpr std::array<const wchar_t*, 16> kFallbackFamilies = {
    L"Arial",         L"Tahoma",          L"Segoe UI",         L"Microsoft Sans Serif",
    L"MS Gothic",     L"SimSun",          L"Malgun Gothic",    L"Nirmala UI",
    L"Leelawadee UI", L"Segoe UI Symbol", L"Segoe UI Emoji",   L"Arial Unicode MS",
    L"DejaVu Sans",   L"Liberation Sans", L"Noto Sans CJK JP", L"Droid Sans Fallback"};

// The height fonts are made at, in pixels per em.
constexpr int kPixelsPerEm = 2048;

// Family names remembered before the list starts over.
constexpr std::size_t kMaxMatches = 1024;

// Glyph lookups remembered before the map starts over.
constexpr std::size_t kMaxRememberedGlyphs = 1 << 16;

bool SameFamily(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

std::wstring Lower(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

// The negative height sets the em size rather than the cell height, so dividing by it later gives
// ems. The name is cut at 31 characters, and the zeroed structure terminates it.
win::UniqueHfont CreateFace(const std::wstring& family, int weight, bool italic, int height) {
    LOGFONTW desc{};
    desc.lfHeight = -height;
    desc.lfWeight = weight;
    desc.lfItalic = italic;
    desc.lfCharSet = DEFAULT_CHARSET;
    desc.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    desc.lfQuality = ANTIALIASED_QUALITY;
    family.copy(desc.lfFaceName, LF_FACESIZE - 1);
    return win::UniqueHfont(CreateFontIndirectW(&desc));
}

}  // namespace

GdiFontProvider::GdiFontProvider() : dc_(CreateCompatibleDC(nullptr)) {}

GdiFontProvider::~GdiFontProvider() {
    // SCRIPT_CACHE is a bare pointer that Uniscribe fills in, so nothing else frees it with the
    // face.
    for (Face& face : faces_) ScriptFreeCache(&face.script);
}

// The pointer goes into faces_ and must not be kept across a call to Open, which may move the
// elements.
GdiFontProvider::Face* GdiFontProvider::Get(render::FaceId face) {
    return face == render::kNoFace || face > faces_.size() ? nullptr : &faces_[face - 1];
}

std::wstring GdiFontProvider::FamilyOf(render::FaceId face) const {
    return face == render::kNoFace || face > faces_.size() ? std::wstring()
                                                           : faces_[face - 1].family;
}

HFONT GdiFontProvider::FontOf(render::FaceId face) const {
    return face == render::kNoFace || face > faces_.size() ? nullptr : faces_[face - 1].font.get();
}

// The font has to be created before its real family name can be read, so even a face that is
// already known costs a new font, released again on return.
render::FaceId GdiFontProvider::Open(const std::wstring& family, int weight, bool italic) {
    if (!dc_ || family.empty() || family.size() >= LF_FACESIZE) return render::kNoFace;
    // Large enough that outlines and advances come all but unrounded. Wine keeps
    // what a font description mapped to, even once a memory font of that family
    // is added: a height of its own after each addition asks afresh.
    const int pixelsPerEm = kPixelsPerEm + static_cast<int>(embedded_.size());
    win::UniqueHfont font = CreateFace(family, weight, italic, pixelsPerEm);
    if (!font) return render::kNoFace;
    wchar_t name[LF_FACESIZE] = {};
    OUTLINETEXTMETRICW metrics{};
    metrics.otmSize = sizeof metrics;
    {
        const win::UniqueSelection selected = win::Select(dc_.get(), font.get());
        GetTextFaceW(dc_.get(), LF_FACESIZE, name);
        // Fails for a font without outline metrics, which rules out bitmap faces.
        if (!GetOutlineTextMetricsW(dc_.get(), sizeof metrics, &metrics)) return render::kNoFace;
    }
    // GDI gives some other face for a family it does not have: that is no match.
    if (Lower(name) != Lower(family)) return render::kNoFace;
    // Compared by GDI's own spelling of the name, so requests for "ARIAL" and "arial" share one
    // id.
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i].family == name && faces_[i].weight == weight && faces_[i].italic == italic)
            return static_cast<render::FaceId>(i + 1);
    }

    Face face;
    face.family = name;
    face.weight = weight;
    face.italic = italic;
    face.font = std::move(font);
    // Kept for each face because heights differ: 2048 with no memory fonts, 2050 after two were
    // added. An outline must be divided by the height it was made at.
    face.pixelsPerEm = pixelsPerEm;
    const double em = pixelsPerEm;
    // Ems from pixels: an ascent of 1024 at height 2048 becomes 0.5.
    face.metrics.ascent = metrics.otmTextMetrics.tmAscent / em;
    face.metrics.descent = metrics.otmTextMetrics.tmDescent / em;
    // GDI counts upwards from the baseline, so an underline is normally negative; the sign is
    // turned to give a distance below it. The strike-out position keeps its sign, as a distance
    // above.
    face.metrics.underlinePosition = -metrics.otmsUnderscorePosition / em;
    // At least one unit thick, so a font that states 0 still gets a visible line.
    face.metrics.underlineThickness = std::max<UINT>(1, metrics.otmsUnderscoreSize) / em;
    face.metrics.strikeOutPosition = metrics.otmsStrikeoutPosition / em;
    face.metrics.strikeOutThickness = std::max<UINT>(1, metrics.otmsStrikeoutSize) / em;
    faces_.push_back(std::move(face));
    return static_cast<render::FaceId>(faces_.size());
}

// The answer is stored under the requested name, even when it is a default face or kNoFace, so a
// missing family is searched for once and not on every run.
render::FaceId GdiFontProvider::MatchFace(const render::FaceRequest& request) {
    for (const Match& match : matches_) {
        if (match.weight == request.weight && match.italic == request.italic &&
            SameFamily(match.family, request.family)) {
            return match.face;
        }
    }
    // Scripts name few families; one naming thousands only costs the lookups again.
    if (matches_.size() >= kMaxMatches) matches_.clear();
    const std::wstring family(request.family.begin(), request.family.end());
    render::FaceId face = Open(family, request.weight, request.italic);
    for (std::size_t i = 0; face == render::kNoFace && i < kDefaultFamilies.size(); ++i)
        face = Open(kDefaultFamilies[i], request.weight, request.italic);
    matches_.push_back({std::u16string(request.family), request.weight, request.italic, face});
    return face;
}

render::FaceMetrics GdiFontProvider::Metrics(render::FaceId face) {
    const Face* found = Get(face);
    return found ? found->metrics : render::FaceMetrics{};
}

// Returns 0 for a missing character, the same number as the font's own missing-glyph shape, so
// callers need one test only.
std::uint32_t GdiFontProvider::OwnGlyph(Face& face, char32_t codePoint) {
    const win::UniqueSelection selected = win::Select(dc_.get(), face.font.get());
    if (codePoint < 0x10000) {
        const wchar_t unit = static_cast<wchar_t>(codePoint);
        WORD glyph = 0xFFFF;
        if (GetGlyphIndicesW(dc_.get(), &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
            return 0;
        return glyph == 0xFFFF ? 0 : glyph;
    }
    // Beyond the basic plane only Uniscribe maps characters to glyphs.
    const char32_t v = codePoint - 0x10000;
    // Splits the code point into surrogates: U+1F600 leaves 0xF600, whose upper bits 0x3D give
    // 0xD83D and lower bits 0x200 give 0xDE00.
    const wchar_t pair[2] = {static_cast<wchar_t>(0xD800 + (v >> 10)),
                             static_cast<wchar_t>(0xDC00 + (v & 0x3FF))};
    // One more than the limit of 2 passed below, because ScriptItemize adds a closing item.
    SCRIPT_ITEM items[3];
    int count = 0;
    if (FAILED(ScriptItemize(pair, 2, 2, nullptr, nullptr, items, &count)) || count < 1) return 0;
    WORD glyphs[4];
    WORD clusters[2];
    SCRIPT_VISATTR visual[4];
    int glyphCount = 0;
    if (ScriptShape(dc_.get(), &face.script, pair, 2, 4, &items[0].a, glyphs, clusters, visual,
                    &glyphCount) != S_OK ||
        glyphCount < 1) {
        return 0;
    }
    SCRIPT_FONTPROPERTIES properties{};
    properties.cBytes = sizeof properties;
    ScriptGetFontProperties(dc_.get(), &face.script, &properties);
    // Shaping can succeed and still yield the font's default glyph, which means the character is
    // missing.
    return glyphs[0] == properties.wgDefault ? 0 : glyphs[0];
}

render::FaceId GdiFontProvider::FallbackFor(const Face& face, char32_t codePoint) {
    // Copied out first: face refers into faces_, and the calls to Open below may move its
    // elements.
    const int weight = face.weight;
    const bool italic = face.italic;
    if (fallbacks_.empty()) {
        for (const wchar_t* family : kFallbackFamilies) {
            const render::FaceId id = Open(family, weight, italic);
            if (id != render::kNoFace) fallbacks_.push_back(id);
        }
    }
    for (const render::FaceId id : fallbacks_) {
        // The fallbacks were opened at the first face's weight and slant; match this one's.
        const render::FaceId styled = Open(faces_[id - 1].family, weight, italic);
        // Indexed only after Open has returned, since the face may just have been appended. The
        // first family in list order that has the character wins.
        if (styled != render::kNoFace && OwnGlyph(faces_[styled - 1], codePoint) != 0)
            return styled;
    }
    return render::kNoFace;
}

render::GlyphRef GdiFontProvider::FindGlyph(render::FaceId faceId, char32_t codePoint) {
    if (!Get(faceId)) return {faceId, 0};
    // The face takes the upper 32 bits: face 3 with U+0416 gives 0x0000000300000416.
    const std::uint64_t key = (static_cast<std::uint64_t>(faceId) << 32) | codePoint;
    if (const auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
    if (glyphs_.size() >= kMaxRememberedGlyphs) glyphs_.clear();

    render::GlyphRef ref{faceId, OwnGlyph(faces_[faceId - 1], codePoint)};
    // When no fallback has the character either, ref stays at the requested face with glyph 0, and
    // that is remembered too, sparing the whole search next time.
    if (ref.glyph == 0) {
        const render::FaceId fallback = FallbackFor(faces_[faceId - 1], codePoint);
        if (fallback != render::kNoFace)
            ref = {fallback, OwnGlyph(faces_[fallback - 1], codePoint)};
    }
    glyphs_.emplace(key, ref);
    return ref;
}

void GdiFontProvider::GlyphOutline(render::GlyphRef glyph, render::Path& out) {
    out.Clear();
    Face* face = Get(glyph.face);
    if (!face) return;
    const win::UniqueSelection selected = win::Select(dc_.get(), face->font.get());
    ReadGlyphOutline(dc_.get(), glyph.glyph, face->pixelsPerEm, out, outlineBuffer_);
}

bool GdiFontProvider::AddFontData(std::span<const std::uint8_t> bytes) {
    // The size is passed on as a 32-bit DWORD.
    if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
    DWORD count = 0;
    win::UniqueMemoryFonts fonts(AddFontMemResourceEx(const_cast<std::uint8_t*>(bytes.data()),
                                                      static_cast<DWORD>(bytes.size()), nullptr,
                                                      &count));
    if (!fonts || count == 0) return false;
    // The handle must be kept, as it holds the fonts in place. The longer list also raises the
    // height that Open uses from now on.
    embedded_.push_back(std::move(fonts));
    // A family that fell back to the default may be there now.
    matches_.clear();
    // Characters once sent to a fallback may resolve differently now, and shaped runs can contain
    // such glyphs. faces_ is left alone because callers hold its ids.
    glyphs_.clear();
    shapedRuns_.Clear();
    return true;
}

}  // namespace subtitle_filter
