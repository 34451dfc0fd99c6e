// Once warm, drawing the same cues at the same moment again allocates nothing:
// the filter draws on the streaming thread for every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "fonts.h"
#include "render/renderer.h"
#include "subtitles/subtitle_loader.h"

// Counts this thread's heap allocations through operator new. The replacement
// serves the whole test binary and changes nothing but the count (FreeType and
// HarfBuzz allocate with malloc and are not counted).
namespace {
thread_local long allocations = 0;
}
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(WarmRender, DrawingTheSameCuesAgainDoesNotAllocate) {
    struct Row {
        const char* name;
        std::string file;
        std::int64_t at;
        int width, height;
    };
    const Row rows[] = {
        {"two outlined SubRip lines",
         "1\n00:00:01,000 --> 00:00:05,000\nПервая строка с обводкой\n<i>and a second "
         "line</i>\n",
         2000, 1920, 1080},
        {"a tilted, blurred ASS line with border and shadow",
         "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
         "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, "
         "BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
         "MarginV\nStyle: Default,Tahoma,28,&H00FFFFFF,&H00000000,&H80000000,0,0,1,2,1,2,20,"
         "20,20\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:05.00,Default,{\\bord3\\shad2\\blur1.5\\frz12}A turned "
         "sign with a soft edge\n",
         2000, 1280, 720},
        {"an ASS line with an edge blur in a drawn clip",
         "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
         "[Events]\nFormat: Layer, Start, End, Style, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:05.00,Default,{\\be2\\clip(m 0 0 l 640 0 640 340 0 "
         "340)}Cut off below\n",
         2000, 1280, 720},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const subtitles::LoadResult loaded = subtitles::LoadSubtitles(row.file, 0);
        ASSERT_TRUE(loaded.ok()) << loaded.message;
        const subtitles::Document& document = *loaded.document;
        const std::vector<std::size_t> cues{0};
        render::Renderer renderer(render_test::WineFonts());
        frames::Overlay overlay;
        ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, overlay));
        const std::vector<std::uint32_t> first = overlay.pixels;
        for (int again = 0; again < 2; ++again) {
            const long before = allocations;
            ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, overlay));
            EXPECT_EQ(allocations - before, 0) << "render " << again + 2;
            EXPECT_EQ(overlay.pixels, first);  // and the same picture
        }
    }
}

}  // namespace
