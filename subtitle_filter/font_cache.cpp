/*
 * Turns a font request into a measured GDI font and keeps it in a list that is searched linearly.
 * Get first finds or adds an entry made for the requested face, then tests that font against the
 * text; when glyphs are lacking it finds or adds a second entry for the same request, marked as
 * fallback. Name resolution and the fallback entries share one replacement face, looked up on
 * first need. What callers hold are positions in the list, so clearing it makes them meaningless.
 */
#include "subtitle_filter/font_cache.h"

#include <algorithm>
#include <array>
#include <cwctype>

namespace subtitle_filter {
namespace {

// Fonts stay selected into no DC between calls; past this many the cache starts over.
constexpr std::size_t kMaxFonts = 48;

// Faces tried, in order, when a requested one is missing: common ones that
// carry Cyrillic on Windows, then the ones Wine's prefix and Debian provide.
constexpr std::array<const wchar_t*, 7> kFallbackFaces = {
    L"Arial",       L"Tahoma",         L"Segoe UI", L"Verdana", L"Microsoft Sans Serif",
    L"DejaVu Sans", L"Liberation Sans"};

std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Folds case one UTF-16 unit at a time by the C locale's rules; names of different length are
// never equal.
bool SameFace(std::u16string_view a, std::u16string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

// Returning 0 ends the enumeration: one match is enough.
int CALLBACK NoteFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool Installed(HDC dc, const std::wstring& face, BYTE charset) {
    // An empty name would make GDI enumerate every family and so count as installed. LF_FACESIZE
    // includes the terminator, so 31 characters is the longest name that fits.
    if (face.empty() || face.size() >= LF_FACESIZE) return false;
    LOGFONTW query{};
    query.lfCharSet = charset;
    // copy() writes no terminator; the zeroed structure supplies it.
    face.copy(query.lfFaceName, face.size());
    bool found = false;
    EnumFontFamiliesExW(dc, &query, NoteFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

struct AnyCyrillic {
    std::wstring face;
};

// Returns 1 to go on and 0 to stop, so the first acceptable face wins.
int CALLBACK NoteCyrillic(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM out) {
    // Vertical faces ("@...") and bitmap fonts do not scale to subtitle sizes.
    if (!(type & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == L'@') return 1;
    reinterpret_cast<AnyCyrillic*>(out)->face = font->lfFaceName;
    return 0;
}

std::wstring FindFallbackFace(HDC dc) {
    for (const wchar_t* face : kFallbackFaces) {
        if (Installed(dc, face, RUSSIAN_CHARSET)) return face;
    }
    // With the face name left empty, the query walks all families that support the charset.
    LOGFONTW query{};
    query.lfCharSet = RUSSIAN_CHARSET;
    AnyCyrillic any;
    EnumFontFamiliesExW(dc, &query, NoteCyrillic, reinterpret_cast<LPARAM>(&any), 0);
    // The result is never empty, which lets the callers read an empty fallbackFace_ as not looked
    // up yet.
    return any.face.empty() ? std::wstring(L"Tahoma") : any.face;
}

CachedFont MakeFont(HDC dc, const std::wstring& face, const FontRequest& request) {
    LOGFONTW desc{};
    // A negative height asks for the em height, a positive one for the cell height, and 0 for a
    // default size. Hence the floor of 1: a request of 40 gives -40, a request of 0 gives -1.
    desc.lfHeight = -std::max(1, request.emHeight);
    desc.lfWidth = std::max(0, request.width);
    desc.lfWeight = request.bold ? FW_BOLD : FW_NORMAL;
    desc.lfItalic = request.italic;
    desc.lfUnderline = request.underline;
    desc.lfStrikeOut = request.strikeOut;
    desc.lfCharSet = DEFAULT_CHARSET;
    desc.lfOutPrecision = OUT_TT_PRECIS;
    desc.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    // Grey-scale coverage only: the rasteriser reads it back as alpha.
    desc.lfQuality = ANTIALIASED_QUALITY;
    desc.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    face.copy(desc.lfFaceName, std::min<std::size_t>(face.size(), LF_FACESIZE - 1));

    CachedFont result;
    result.font = CreateFontIndirectW(&desc);
    // A null font with zero metrics tells Add to try another face.
    if (!result.font) return result;
    // Text metrics describe whatever font the DC holds, so the selection must come before the
    // query.
    const win::UniqueSelection selected = win::Select(dc, result.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    result.ascent = metrics.tmAscent;
    result.descent = metrics.tmDescent;
    result.averageWidth = metrics.tmAveCharWidth;
    return result;
}

}  // namespace

// The fallback flag is part of the key, so one request can own two entries. Sizes are compared as
// requested, before MakeFont clamps them: heights 0 and 1 make two entries, though both fonts are
// one pixel high.
bool FontCache::Entry::Matches(const FontRequest& request, bool withFallback) const {
    return fallback == withFallback && emHeight == request.emHeight && width == request.width &&
           bold == request.bold && italic == request.italic && underline == request.underline &&
           strikeOut == request.strikeOut && SameFace(face, request.face);
}

FontCache::FontCache(HDC dc) : dc_(dc) {}

FontCache::~FontCache() = default;

void FontCache::Trim() {
    // 48 entries stay, 49 are all dropped. The resolved names are kept, so refilling the cache
    // does not enumerate the installed fonts again.
    if (entries_.size() <= kMaxFonts) return;
    entries_.clear();
}

std::size_t FontCache::Get(const FontRequest& request, std::u16string_view text) {
    std::size_t index = Find(request, false);
    if (index == entries_.size()) index = Add(request, false);
    // Checked on every call, since the same request may come with other text.
    if (Covers(entries_[index].font.font, text)) return index;
    std::size_t fallback = Find(request, true);
    // The fallback font is not tested against the text: it is the last choice, whatever it lacks.
    return fallback == entries_.size() ? Add(request, true) : fallback;
}

// Returns entries_.size() when nothing matches, which is also the index the next Add will fill.
std::size_t FontCache::Find(const FontRequest& request, bool fallback) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& entry) { return entry.Matches(request, fallback); });
    return static_cast<std::size_t>(found - entries_.begin());
}

std::size_t FontCache::Add(const FontRequest& request, bool fallback) {
    if (fallback && fallbackFace_.empty()) fallbackFace_ = FindFallbackFace(dc_);
    // Binds to a member string without copying; nothing below adds to faces_, so the reference
    // holds until the font is made.
    const std::wstring& face = fallback ? fallbackFace_ : ResolveFace(request.face);
    Entry entry;
    entry.face = request.face;
    entry.emHeight = request.emHeight;
    entry.width = request.width;
    entry.bold = request.bold;
    entry.italic = request.italic;
    entry.underline = request.underline;
    entry.strikeOut = request.strikeOut;
    entry.fallback = fallback;
    entry.font = MakeFont(dc_, face, request);
    if (!entry.font.font) entry.font = MakeFont(dc_, L"Tahoma", request);
    // The handle is held twice: the plain copy in font is what callers read, while owned releases
    // it with the entry.
    entry.owned.reset(entry.font.font);
    entries_.push_back(std::move(entry));
    return entries_.size() - 1;
}

// The returned reference lasts only until another face is remembered, as push_back may move the
// strings.
const std::wstring& FontCache::ResolveFace(std::u16string_view face) {
    for (const Face& known : faces_) {
        if (SameFace(known.requested, face)) return known.resolved;
    }
    // GDI silently maps a missing face to some default, which may lack Cyrillic
    // or look nothing like the request: choose the replacement ourselves.
    std::wstring wide = ToWide(face);
    // Any charset will do here: an installed face without Cyrillic is kept, and Covers decides
    // later for each text.
    if (!Installed(dc_, wide, DEFAULT_CHARSET)) {
        if (fallbackFace_.empty()) fallbackFace_ = FindFallbackFace(dc_);
        wide = fallbackFace_;
    }
    faces_.push_back({std::u16string(face), std::move(wide)});
    return faces_.back().resolved;
}

bool FontCache::Covers(HFONT font, std::u16string_view text) {
    // Every face we would pick covers ASCII; only look further when needed.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) return true;
    // The buffer only grows, so entries past text.size() are left from earlier calls and must not
    // be read.
    glyphs_.resize(std::max(glyphs_.size(), text.size()));
    DWORD converted = 0;
    {
        const win::UniqueSelection selected = win::Select(dc_, font);
        converted = GetGlyphIndicesW(dc_, reinterpret_cast<const wchar_t*>(text.data()),
                                     static_cast<int>(text.size()), glyphs_.data(),
                                     GGI_MARK_NONEXISTING_GLYPHS);
    }
    // If the query fails, the requested face is kept rather than replaced on no evidence.
    if (converted == GDI_ERROR) return true;
    // 0xFFFF marks a missing glyph. A missing U+0416 rejects the font, while a missing U+200D
    // (zero width joiner) is passed over.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Controls and format characters have no glyph in any face.
        if (glyphs_[i] == 0xFFFF && text[i] >= 0x20 && !(text[i] >= 0x200B && text[i] <= 0x200F))
            return false;
    }
    return true;
}

}  // namespace subtitle_filter
