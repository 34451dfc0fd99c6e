// A styled ASS script played in the real program: a line that moves, a line that
// turns and a karaoke line, each in a colour of its own over a plain grey clip. The
// screen, captured while it plays, must show the first travel right, the second
// turn and the karaoke highlight spread across its line.
#include <gtest/gtest.h>

#include "program_session.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using e2e::Image;

// PlayRes 320x240 like the clip; every line is borderless so that its colour is its own.
constexpr char kScript[] =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Move,Tahoma,30,&H0000FF00,&H0000FF00,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
    "1,0,0,5,0,0,0,1\r\n"
    "Style: Turn,Tahoma,26,&H000000FF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
    "1,0,0,5,0,0,0,1\r\n"
    "Style: Kara,Tahoma,30,&H00FF0000,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,"
    "1,0,0,2,10,10,10,1\r\n\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:00.00,0:00:06.00,Move,,0,0,0,,{\\move(60,40,260,40)}MOVE\r\n"
    "Dialogue: 0,0:00:00.00,0:00:06.00,Turn,,0,0,0,,{\\pos(160,120)\\t(\\frz150)}TURNING\r\n"
    "Dialogue: "
    "0,0:00:00.00,0:00:06.00,Kara,,0,0,0,,{\\kf120}Ka{\\kf120}ra{\\kf120}o{\\kf120}ke\r\n";

bool Green(std::uint32_t p) {
    return Image::Green(p) > 140 && Image::Red(p) < 100 && Image::Blue(p) < 100;
}
bool Red(std::uint32_t p) {
    return Image::Red(p) > 140 && Image::Green(p) < 100 && Image::Blue(p) < 100;
}
bool Blue(std::uint32_t p) {
    return Image::Blue(p) > 140 && Image::Red(p) < 100 && Image::Green(p) < 120;
}
bool White(std::uint32_t p) {
    return Image::Red(p) > 190 && Image::Green(p) > 190 && Image::Blue(p) > 190;
}

// The pixels of one colour: how many, their centroid and principal angle
// (degrees, counter-clockwise as seen on screen).
struct Blob {
    long count = 0;
    double x = 0, y = 0;
    double angle = 0;
};

template <typename Keep>
Blob BlobOf(const Image& image, Keep keep) {
    Blob blob;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!keep(image.At(x, y))) continue;
            ++blob.count;
            sx += x;
            sy += y;
            sxx += double(x) * x;
            syy += double(y) * y;
            sxy += double(x) * y;
        }
    }
    if (blob.count == 0) return blob;
    const double n = static_cast<double>(blob.count);
    blob.x = sx / n;
    blob.y = sy / n;
    const double mu20 = sxx / n - blob.x * blob.x;
    const double mu02 = syy / n - blob.y * blob.y;
    const double mu11 = sxy / n - blob.x * blob.y;
    blob.angle = -0.5 * std::atan2(2 * mu11, mu20 - mu02) * 180 / 3.14159265358979;
    return blob;
}

struct Seen {
    Blob moving;
    Blob turning;
    double sung = 0;  // the karaoke line's highlighted part, 0..1
};

class StyledPlayback : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(app_.Start());
        const RECT frame = e2e::WindowRectOnScreen(app_.window);
        SetWindowPos(app_.window, HWND_TOPMOST,
                     GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left) - 16,
                     GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top) - 16, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE);
    }
    e2e::ProgramSession app_;
};

TEST_F(StyledPlayback, MovingTurningAndKaraokeLinesChangeOnScreen) {
    const std::filesystem::path work(E2E_WORK_DIR);
    std::filesystem::create_directories(work);
    std::ofstream(work / "styled.ass", std::ios::binary) << kScript;
    const e2e::OpenResult opened =
        app_.Open(e2e::WindowsPath(std::string(E2E_MEDIA_DIR) + "/styled.mp4"),
                  e2e::WindowsPath((work / "styled.ass").string()));
    ASSERT_TRUE(opened.videoDialogSeen && opened.subtitleDialogSeen);
    ASSERT_NE(app_.WaitForVideoWindow(), nullptr);

    // Every capture that shows all three lines, for as long as the clip plays.
    std::vector<Seen> seen;
    Image last;
    e2e::WaitFor(
        [&] {
            const Image image = e2e::CaptureClient(app_.panel);
            Seen s{BlobOf(image, Green), BlobOf(image, Red), 0};
            const long blue = e2e::CountIf(image, Blue), white = e2e::CountIf(image, White);
            if (s.moving.count < 30 || s.turning.count < 30 || blue + white < 30) {
                return !seen.empty();  // the clip ended once the lines went
            }
            s.sung = static_cast<double>(blue) / static_cast<double>(blue + white);
            seen.push_back(s);
            last = image;
            return false;
        },
        9000, 150);
    ASSERT_GE(seen.size(), 8u) << "the three lines were not on screen while the clip played";
    if (!last.pixels.empty()) e2e::SavePng(last, e2e::WindowsPath((work / "last.png").string()));

    const Seen& first = seen.front();
    const Seen& end = seen.back();
    const double width = e2e::ClientSize(app_.panel).cx;
    // The moving line travels right (200 of 320 script pixels over the clip) and
    // never back; it stays at its height.
    EXPECT_GT(end.moving.x - first.moving.x, 0.25 * width);
    EXPECT_NEAR(end.moving.y, first.moving.y, 0.05 * width);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i].moving.x, seen[i - 1].moving.x - 3) << "capture " << i;
    // The turning line turns counter-clockwise by a good part of its 150 degrees.
    double turned = 0;
    for (std::size_t i = 1; i < seen.size(); ++i) {
        double step = seen[i].turning.angle - seen[i - 1].turning.angle;
        step = std::remainder(step, 180.0);  // the axis has no head: unwrap it
        turned += step;
    }
    EXPECT_GT(turned, 60);
    EXPECT_NEAR(end.turning.x, first.turning.x, 0.05 * width);  // about its own place
    // The karaoke highlight spreads from the first syllable to the whole line.
    EXPECT_LT(first.sung, 0.4);
    EXPECT_GT(end.sung, 0.8);
    EXPECT_GT(end.sung, first.sung);
}

}  // namespace
