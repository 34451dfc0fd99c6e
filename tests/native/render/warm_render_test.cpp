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
// One counter per thread, so allocations made by other threads do not disturb a measurement.
thread_local long allocations = 0;
}
void* operator new(std::size_t size) {
    ++allocations;
    // malloc may return null for a size of 0, but operator new must give a real pointer or throw,
    // so at least one byte is requested. The library's array form calls this one and is counted
    // too.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so both forms of delete must hand it to free.
// The sized form is the one compilers may call when they know the object's size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Each row loads a script, draws it once to warm up and then draws it twice more with the counter
// read around the call. The same is repeated for the form of Render that returns images.
TEST(WarmRender, DrawingTheSameCuesAgainDoesNotAllocate) {
    struct Row {
        const char* name;
        std::string file;
        // Every row's cue runs from 1000 to 5000 ms, so 2000 falls inside it.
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
        {"drawings, a closed spline among them, beside text",
         "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
         "[Events]\nFormat: Layer, Start, End, Style, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:05.00,Default,{\\bord2\\p1}m 0 0 l 90 0 90 30 0 30"
         "{\\p0} and {\\frz20\\p1}m 0 0 s 60 0 60 60 0 60 c\n",
         2000, 1280, 720},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const subtitles::LoadResult loaded = subtitles::LoadSubtitles(row.file, 0);
        ASSERT_TRUE(loaded.ok()) << loaded.message;
        const subtitles::Document& document = *loaded.document;
        const std::vector<std::size_t> cues{0};
        // A new renderer for each row: nothing cached by an earlier row can help, and the first
        // draw below does all the warming.
        render::Renderer renderer(render_test::WineFonts());
        // The same overlay is passed to every draw of the row, so its pixel storage can be used
        // again. A fresh one each time would have to allocate.
        frames::Overlay overlay;
        ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, overlay));
        // The copy allocates, so it is made before any counting starts.
        const std::vector<std::uint32_t> first = overlay.pixels;
        for (int again = 0; again < 2; ++again) {
            // Read right before the draw and compared right after it, which keeps what the loop
            // and the other checks allocate out of the difference.
            const long before = allocations;
            ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, overlay));
            EXPECT_EQ(allocations - before, 0) << "render " << again + 2;
            EXPECT_EQ(overlay.pixels, first);  // and the same picture
        }
        // The images the overlay is composed from, into a vector the caller keeps.
        std::vector<frames::CoverageImage> images;
        // This form needs a warm-up of its own, since the vector of images starts empty and has to
        // grow once.
        ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, images));
        const std::size_t count = images.size();
        for (int again = 0; again < 2; ++again) {
            const long before = allocations;
            ASSERT_TRUE(renderer.Render(document, cues, row.at, row.width, row.height, images));
            EXPECT_EQ(allocations - before, 0) << "images " << again + 2;
            EXPECT_EQ(images.size(), count);
        }
    }
}

TEST(WarmRender, AnAnimatedCueKeepsItsStillDrawing) {
    // The colour changes at every frame; the drawing's path and coverage are
    // kept from the first frames, so later frames allocate nothing.
    const std::string file =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Text\n"
        "Dialogue: 0,0:00:00.00,0:00:09.00,Default,{\\an7\\pos(40,30)\\bord3\\blur2"
        "\\t(\\1c&H0000FF&)\\p1}m 0 0 b 200 -50 400 50 600 0 l 600 200 0 200\n";
    const subtitles::LoadResult loaded = subtitles::LoadSubtitles(file, 0);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    const std::vector<std::size_t> cues{0};
    render::Renderer renderer(render_test::WineFonts());
    frames::Overlay overlay;
    ASSERT_TRUE(renderer.Render(*loaded.document, cues, 1000, 1280, 720, overlay));
    // A second frame at another colour completes the warm-up, so that the frames counted below
    // differ from it by colour alone.
    ASSERT_TRUE(renderer.Render(*loaded.document, cues, 1040, 1280, 720, overlay));
    const frames::Overlay first = overlay;
    // The transform has no times of its own and so runs over the cue's whole 9000 ms. Green falls
    // from 255 towards 0: about 226 at 1040 ms, 198 at 2000 and 113 at 5000.
    for (const std::int64_t at : {2000, 5000}) {
        SCOPED_TRACE(at);
        const long before = allocations;
        ASSERT_TRUE(renderer.Render(*loaded.document, cues, at, 1280, 720, overlay));
        EXPECT_EQ(allocations - before, 0);
        // Equal sizes let the loop below compare the two pictures index by index without running
        // past either.
        ASSERT_EQ(overlay.width, first.width);
        ASSERT_EQ(overlay.height, first.height);
        ASSERT_EQ(overlay.pixels.size(), first.pixels.size());
        int redder = 0;  // white turning red: less green
        for (std::size_t i = 0; i < first.pixels.size(); ++i) {
            // The top byte of a pixel is its alpha and the second lowest its green. Alpha must
            // match exactly, as the fill's colour changes but its opacity does not.
            ASSERT_EQ(overlay.pixels[i] >> 24, first.pixels[i] >> 24) << i;  // the same shape
            redder += ((overlay.pixels[i] >> 8) & 0xFF) < ((first.pixels[i] >> 8) & 0xFF);
        }
        EXPECT_GT(redder, 1000);  // and another colour
    }
}

}  // namespace
