// The renderer's fonts through GDI: faces matched by family name (installed
// ones and a script's embedded fonts), unhinted outlines in ems, Uniscribe's
// shaping, and fallback faces for characters a face lacks.
#pragma once

#include <windows.h>
#include <usp10.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/font_provider.h"
#include "subtitle_filter/shaped_run_cache.h"
#include "win/unique_handle.h"

namespace subtitle_filter {

class GdiFontProvider final : public render::FontProvider {
  public:
    GdiFontProvider();
    ~GdiFontProvider() override;
    GdiFontProvider(const GdiFontProvider&) = delete;
    GdiFontProvider& operator=(const GdiFontProvider&) = delete;

    render::FaceId MatchFace(const render::FaceRequest& request) override;
    render::FaceMetrics Metrics(render::FaceId face) override;
    render::GlyphRef FindGlyph(render::FaceId face, char32_t codePoint) override;
    void Shape(render::FaceId face, std::u16string_view text, bool rightToLeft,
               std::vector<render::ShapedGlyph>& out) override;
    int BidiLevels(std::u16string_view paragraph, int base,
                   std::vector<std::uint8_t>& levels) override;
    void GlyphOutline(render::GlyphRef glyph, render::Path& out) override;
    bool AddFontData(std::span<const std::uint8_t> bytes) override;

    // The family GDI gave a face and its font (for tests and logs); empty and
    // null for an unknown id.
    std::wstring FamilyOf(render::FaceId face) const;
    HFONT FontOf(render::FaceId face) const;

  private:
    struct Face {
        std::wstring family;  // as GDI names the face it made
        int weight = 400;
        bool italic = false;
        win::UniqueHfont font;
        double pixelsPerEm = 2048;  // the font's height, which outlines are divided by
        render::FaceMetrics metrics;
        SCRIPT_CACHE script = nullptr;  // Uniscribe's per-font cache
    };
    struct Match {
        std::u16string family;  // as asked
        int weight = 400;
        bool italic = false;
        render::FaceId face = render::kNoFace;
    };

    // A face of exactly that family (GDI's own name for it), or kNoFace.
    render::FaceId Open(const std::wstring& family, int weight, bool italic);
    Face* Get(render::FaceId face);
    // The glyph of one code point in exactly that face; 0 when it has none.
    std::uint32_t OwnGlyph(Face& face, char32_t codePoint);
    // A face of the same weight and slant that has the code point, or kNoFace.
    render::FaceId FallbackFor(const Face& face, char32_t codePoint);
    // Shape without the cache: Uniscribe's items, each in visual order.
    void ShapeRun(render::FaceId faceId, std::u16string_view text, bool rightToLeft,
                  std::vector<render::ShapedGlyph>& out);
    // Uniscribe's items of `text` into items_ (their count, 0 when it fails),
    // with the bidi algorithm run for a paragraph of that level (0 or 1).
    int Itemize(std::u16string_view text, int level);
    // One Uniscribe item (one script, one direction); false when the face
    // cannot shape it.
    bool ShapeItem(render::FaceId faceId, std::u16string_view text, std::uint32_t base,
                   SCRIPT_ANALYSIS analysis, std::vector<render::ShapedGlyph>& out);
    // An item split where the face of its characters changes to a fallback.
    void ShapeWithFallbacks(render::FaceId faceId, std::u16string_view text, std::uint32_t base,
                            const SCRIPT_ANALYSIS& analysis, std::vector<render::ShapedGlyph>& out);
    void MapEachCodePoint(render::FaceId face, std::u16string_view text, std::uint32_t base,
                          std::vector<render::ShapedGlyph>& out);

    // Declared so that the fonts go before the memory fonts they may come from,
    // and both before the DC.
    win::UniqueHdc dc_;
    std::vector<win::UniqueMemoryFonts> embedded_;
    std::vector<Face> faces_;  // FaceId n is faces_[n - 1]
    std::vector<Match> matches_;
    std::vector<render::FaceId> fallbacks_;  // opened on first need, in the order tried
    std::unordered_map<std::uint64_t, render::GlyphRef> glyphs_;  // (face, code point)
    std::vector<std::uint8_t> outlineBuffer_;
    ShapedRunCache shapedRuns_;
    // Uniscribe scratch, kept between runs.
    std::vector<SCRIPT_ITEM> items_;
    std::vector<WORD> characterTypes_;
    std::vector<WORD> glyphIds_;
    std::vector<WORD> clusters_;
    std::vector<SCRIPT_VISATTR> visual_;
    std::vector<int> advances_;
    std::vector<GOFFSET> offsets_;
    std::vector<BYTE> levels_;
    std::vector<int> visualToLogical_;
    struct Piece {
        render::FaceId face;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Piece> pieces_;
    std::vector<std::uint32_t> glyphClusters_;
};

}  // namespace subtitle_filter
