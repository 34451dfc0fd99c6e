// A script's embedded font, from its [Fonts] section through the loader to the
// picture: a family no system has is drawn with the script's own font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "renamed_font.h"
#include "subtitle_filter/overlay_rasterizer.h"
#include "subtitles/subtitle_loader.h"

namespace {

// The [Fonts] section's encoding: six bits a character from 33, 80 characters a
// line, a short last group of two or three characters.
std::string EncodeFont(const std::vector<std::uint8_t>& bytes) {
    std::string out, line;
    auto put = [&](unsigned bits) {
        line += static_cast<char>(33 + (bits & 63));
        if (line.size() == 80) {
            out += line + "\r\n";
            line.clear();
        }
    };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        const unsigned b0 = bytes[i], b1 = left > 1 ? bytes[i + 1] : 0,
                       b2 = left > 2 ? bytes[i + 2] : 0;
        put(b0 >> 2);
        put((b0 << 4) | (b1 >> 4));
        if (left > 1) put((b1 << 2) | (b2 >> 6));
        if (left > 2) put(b2);
    }
    if (!line.empty()) out += line + "\r\n";
    return out;
}

std::string Script(const std::string& fonts) {
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 640\r\nPlayResY: 360\r\n\r\n"
           "[V4+ Styles]\r\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
           "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
           "Style: Default,Tahoma,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,"
           "100,0,0,1,0,0,5,10,10,10,1\r\n\r\n" +
           fonts +
           "[Events]\r\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
           "Dialogue: "
           "0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\pos(320,100)\\b1}iiiiiiiiiiiiiiii\r\n"
           "Dialogue: "
           "0,0:00:00.00,0:00:05.00,Default,,0,0,0,,{\\pos(320,250)\\fnZebulo}iiiiiiiiiiiiiiii"
           "\r\n";
}

struct LineInk {
    int width = 0;
    long pixels = 0;  // mostly covered ones: a bold face has more
};

// The ink of the upper and of the lower line.
std::pair<LineInk, LineInk> Lines(const std::string& script) {
    const subtitles::LoadResult loaded = subtitles::LoadSubtitles(script, 0);
    EXPECT_TRUE(loaded.ok()) << loaded.message;
    if (!loaded.ok()) return {};
    std::vector<std::size_t> cues(loaded.document->cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) cues[i] = i;
    subtitle_filter::OverlayRasterizer rasterizer;
    frames::Overlay overlay;
    EXPECT_TRUE(rasterizer.Render(*loaded.document, cues, 1000, 640, 360, overlay));
    LineInk ink[2];
    for (int half = 0; half < 2; ++half) {
        int left = 1 << 30, right = -1;
        for (int y = 0; y < overlay.height; ++y) {
            if ((overlay.top + y >= 180) != (half == 1)) continue;
            for (int x = 0; x < overlay.width; ++x) {
                if (overlay.pixels[static_cast<std::size_t>(y) * overlay.width + x] >> 24 < 128)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                ++ink[half].pixels;
            }
        }
        ink[half].width = right - left + 1;
    }
    return {ink[0], ink[1]};
}

TEST(EmbeddedFont, FamilyFromTheFontsSectionIsDrawnWithThatFont) {
    // Wine's Tahoma Bold under a family no system has (and no other test adds:
    // Wine keeps memory fonts for the life of the process). The upper line is Tahoma
    // Bold itself; the lower asks for the new family at the regular weight, so
    // without the font a regular default face draws it, narrower (Tahoma Bold's
    // 'i' advances 618 units of 2048, regular faces' 450 to 570).
    const std::vector<std::uint8_t> font = RenamedTahoma(L"tahomabd.ttf", "Zebulo");
    ASSERT_GT(font.size(), 10000u);
    const auto [bold, fallback] = Lines(Script(""));
    ASSERT_GT(bold.width, 60);
    EXPECT_LT(fallback.width, bold.width * 0.96) << "the default face is as wide as Tahoma Bold";

    const auto [boldAgain, embedded] =
        Lines(Script("[Fonts]\r\nfontname: zebulobd_0.ttf\r\n" + EncodeFont(font) + "\r\n"));
    // Fonts are made a pixel taller per em once a script brings its own: a pixel
    // of rounding over the line.
    EXPECT_NEAR(boldAgain.width, bold.width, 1);
    EXPECT_NEAR(embedded.width, bold.width, 1) << "the default face is " << fallback.width;
    EXPECT_NEAR(embedded.pixels, bold.pixels, bold.pixels / 50);
}

}  // namespace
