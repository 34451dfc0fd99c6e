#include "subtitle_filter/overlay_rasterizer.h"

#include "render/renderer.h"
#include "subtitle_filter/gdi_font_provider.h"

namespace subtitle_filter {

// The portable renderer over the platform's fonts: GDI gives the outlines,
// metrics and shaping; everything drawn is the renderer's.
struct OverlayRasterizer::Impl {
    GdiFontProvider fonts;
    render::Renderer renderer{fonts};  // declared after the fonts it uses
    // The document whose embedded fonts were registered last. A document loaded
    // anew at the same address registers its fonts once more, which only costs
    // memory until the rasteriser goes.
    const subtitles::Document* registered = nullptr;
    std::size_t registeredFonts = 0;
};

OverlayRasterizer::OverlayRasterizer() : impl_(std::make_unique<Impl>()) {}
OverlayRasterizer::~OverlayRasterizer() = default;

void OverlayRasterizer::RegisterFonts(const subtitles::Document& document) {
    Impl& impl = *impl_;
    if (impl.registered == &document && impl.registeredFonts == document.fonts.size()) return;
    // A script's [Fonts] are matchable by family before its first cue is drawn.
    for (const subtitles::EmbeddedFont& font : document.fonts) impl.fonts.AddFontData(font.data);
    impl.registered = &document;
    impl.registeredFonts = document.fonts.size();
}

bool OverlayRasterizer::Render(const subtitles::Document& document,
                               std::span<const std::size_t> cues, std::int64_t timeMs,
                               int frameWidth, int frameHeight, frames::Overlay& overlay) {
    RegisterFonts(document);
    return impl_->renderer.Render(document, cues, timeMs, frameWidth, frameHeight, overlay);
}

bool OverlayRasterizer::Render(const subtitles::Document& document,
                               std::span<const std::size_t> cues, std::int64_t timeMs,
                               int frameWidth, int frameHeight,
                               std::vector<frames::CoverageImage>& images) {
    RegisterFonts(document);
    return impl_->renderer.Render(document, cues, timeMs, frameWidth, frameHeight, images);
}

}  // namespace subtitle_filter
