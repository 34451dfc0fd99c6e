// The font provider over FreeType (outlines, metrics), HarfBuzz (shaping) and
// FriBidi (bidirectional levels),
// for native builds: the tests and benchmarks draw with the same font files
// that Wine's GDI uses.
#pragma once

#include <memory>
#include <string>

#include "render/font_provider.h"

namespace render {

class FreeTypeProvider final : public FontProvider {
  public:
    // defaultFamily answers requests for families no loaded face has.
    explicit FreeTypeProvider(std::u16string defaultFamily = u"Tahoma");
    ~FreeTypeProvider() override;
    FreeTypeProvider(const FreeTypeProvider&) = delete;
    FreeTypeProvider& operator=(const FreeTypeProvider&) = delete;

    // Loads every face of a font file; false when it holds none.
    bool AddFontFile(const std::string& path);
    // Every *.ttf/*.otf/*.ttc directly in a folder; returns how many files loaded.
    int AddFontFolder(const std::string& folder);

    FaceId MatchFace(const FaceRequest& request) override;
    FaceMetrics Metrics(FaceId face) override;
    GlyphRef FindGlyph(FaceId face, char32_t codePoint) override;
    void Shape(FaceId face, std::u16string_view text, bool rightToLeft,
               std::vector<ShapedGlyph>& out) override;
    int BidiLevels(std::u16string_view paragraph, int base,
                   std::vector<std::uint8_t>& levels) override;
    void GlyphOutline(GlyphRef glyph, Path& out) override;
    bool AddFontData(std::span<const std::uint8_t> bytes) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
