// The FreeType provider over the fonts-wine files, shared by the tests.
#pragma once

#include "render/freetype/freetype_provider.h"

namespace render_test {

inline render::FreeTypeProvider& WineFonts() {
    static render::FreeTypeProvider* fonts = [] {
        auto* p = new render::FreeTypeProvider(u"Tahoma");
        p->AddFontFolder(SUBPLAYER_FONTS_DIR);
        return p;
    }();
    return *fonts;
}

}  // namespace render_test
