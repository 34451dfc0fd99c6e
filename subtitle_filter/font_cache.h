// GDI fonts for subtitle runs, created once and kept: a face that is not
// installed is replaced by one that is and covers Cyrillic.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "win/unique_handle.h"

namespace subtitle_filter {

struct FontRequest {
    std::u16string_view face;
    int emHeight = 0;  // pixels
    int width = 0;     // average character width in pixels; 0 keeps the face's proportions
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

struct CachedFont {
    HFONT font = nullptr;  // owned by the cache
    int ascent = 0;
    int descent = 0;
    int averageWidth = 0;  // tmAveCharWidth, to stretch a face by a given factor
};

// Keyed by the request. An entry lives until Trim() finds the cache over its
// bound or the cache is destroyed: fonts do not depend on the frame or the
// document, so nothing else invalidates them.
class FontCache {
  public:
    // `dc` is used to measure the fonts; it must outlive the cache.
    explicit FontCache(HDC dc);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Index of the font for the request (stable until Trim), creating it on
    // first use. When the face is missing, or lacks glyphs for `text`, a
    // fallback face is used instead.
    std::size_t Get(const FontRequest& request, std::u16string_view text);
    const CachedFont& operator[](std::size_t index) const { return entries_[index].font; }

    // Drops every font when more than a bound were created; call between uses
    // of the indices only.
    void Trim();

  private:
    struct Entry {
        std::u16string face;  // as requested
        int emHeight = 0;
        int width = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
        bool fallback = false;  // made with the fallback face for text the face lacks
        CachedFont font;
        win::UniqueHfont owned;

        bool Matches(const FontRequest& request, bool withFallback) const;
    };
    struct Face {
        std::u16string requested;
        std::wstring resolved;
    };

    const std::wstring& ResolveFace(std::u16string_view face);
    bool Covers(HFONT font, std::u16string_view text);
    std::size_t Find(const FontRequest& request, bool fallback);
    std::size_t Add(const FontRequest& request, bool fallback);

    HDC dc_;
    std::vector<Entry> entries_;
    std::vector<Face> faces_;
    std::wstring fallbackFace_;
    std::vector<WORD> glyphs_;
};

}  // namespace subtitle_filter
