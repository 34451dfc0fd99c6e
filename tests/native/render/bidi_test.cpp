// Right-to-left text among left-to-right text: the provider's bidi levels and
// shaping direction, and where each run's ink lands in a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts.h"
#include "pictures.h"
#include "render/renderer.h"

namespace {

using render_test::Blue;
using render_test::Green;
using render_test::InkOf;
using render_test::Red;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;

constexpr char16_t kSalam[] = u"\u0633\u0644\u0627\u0645";          // سلام
constexpr char16_t kAlaykum[] = u"\u0639\u0644\u064A\u0643\u0645";  // عليكم
constexpr char16_t kShalom[] = u"\u05E9\u05DC\u05D5\u05DD";         // שלום

TEST(BidiLevels, FollowTheParagraphsFirstStrongCharacterOrTheGivenLevel) {
    struct Row {
        const char* name;
        std::u16string text;
        int base;
        int paragraph;                     // the level returned
        std::vector<std::uint8_t> levels;  // one per UTF-16 unit
    };
    const Row rows[] = {
        {"Latin alone", u"ab c", -1, 0, {0, 0, 0, 0}},
        {"Arabic first, then Latin", std::u16string(kSalam) + u" ab", -1, 1, {1, 1, 1, 1, 1, 2, 2}},
        {"Latin first, then Hebrew",
         u"ab " + std::u16string(kShalom),
         -1,
         0,
         {0, 0, 0, 1, 1, 1, 1}},
        {"Arabic in a paragraph set left to right",
         std::u16string(kSalam) + u" ab",
         0,
         0,
         {1, 1, 1, 1, 0, 0, 0}},
        {"digits among Arabic letters",
         std::u16string(kSalam) + u" 12",
         -1,
         1,
         {1, 1, 1, 1, 1, 2, 2}},
        {"no strong character", u"12 !", -1, 0, {0, 0, 0, 0}},
        {"a surrogate pair's units alike", u"\U00010900a", 0, 0, {1, 1, 0}},  // Phoenician
    };
    std::vector<std::uint8_t> levels;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(render_test::WineFonts().BidiLevels(row.text, row.base, levels), row.paragraph);
        EXPECT_EQ(levels, row.levels);
    }
}

TEST(BidiLevels, RightToLeftShapingMirrorsBracketsAndSetsGlyphsFromTheRight) {
    render::FontProvider& fonts = render_test::WineFonts();
    const render::FaceId tahoma = fonts.MatchFace({u"Tahoma"});
    std::vector<render::ShapedGlyph> open, close;
    fonts.Shape(tahoma, u"(", true, open);
    fonts.Shape(tahoma, u")", false, close);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(open[0].ref, close[0].ref);
    // Glyphs come left to right: the first letter of a right-to-left word last.
    std::vector<render::ShapedGlyph> word;
    fonts.Shape(tahoma, kSalam, true, word);
    ASSERT_GE(word.size(), 3u);  // lam and alef may join in one glyph
    EXPECT_EQ(word.front().cluster, 3u);
    EXPECT_EQ(word.back().cluster, 0u);
}

// A line of coloured runs, centred at (320, 180) in a 640x360 frame.
struct ColouredRun {
    std::u16string_view text;
    subtitles::Colour colour;
};
constexpr subtitles::Colour kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255},
    kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};

frames::Overlay DrawLine(std::span<const ColouredRun> runs, subtitles::SubtitleFormat format,
                         int encoding = 1) {
    static render::Renderer renderer(render_test::WineFonts());
    subtitles::Document d;
    d.format = format;
    d.playResX = 640;
    d.playResY = 360;
    EvaluatedCue cue;
    cue.alignment = 5;
    cue.position = subtitles::Point{320, 180};
    for (const ColouredRun& r : runs) {
        EvaluatedRun run;
        run.text = r.text;
        run.fontName = u"Tahoma";
        run.fontSize = 40;
        run.borderX = run.borderY = run.shadowX = run.shadowY = 0;
        run.primary = r.colour;
        run.encoding = encoding;
        cue.runs.push_back(run);
    }
    frames::Overlay out;
    renderer.Render(d, std::span(&cue, 1), 640, 360, out);
    return out;
}

// The centre of each colour's ink, across.
double CentreOf(const frames::Overlay& o, subtitles::Colour c) {
    const render_test::Ink ink = InkOf(o, 128, [&](std::uint32_t p) {
        auto similar = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) < 40; };
        return similar(Red(p), c.r) && similar(Green(p), c.g) && similar(Blue(p), c.b);
    });
    return ink.Empty() ? -1 : ink.CentreX();
}

TEST(Bidi, RunsOfALineLandInTheOrderTheLineIsRead) {
    using subtitles::SubtitleFormat;
    struct Row {
        const char* name;
        std::vector<ColouredRun> runs;
        SubtitleFormat format;
        int encoding;
        std::vector<subtitles::Colour> leftToRight;  // the runs' ink, as it lands
    };
    const std::u16string salam = std::u16string(kSalam) + u" ";
    const std::u16string alaykum = std::u16string(u" ") + kAlaykum;
    const Row rows[] = {
        // A right-to-left paragraph: its first word on the right, the Latin
        // word (a style change inside it) read left to right in the middle.
        {"Arabic line, a Latin word and a style change in it, as one paragraph",
         {{salam, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {alaykum, kRed}},
         SubtitleFormat::SubRip,
         1,
         {kRed, kGreen, kBlue, kWhite}},
        {"the same in ASS with Encoding -1",
         {{salam, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {alaykum, kRed}},
         SubtitleFormat::AdvancedSubStationAlpha,
         -1,
         {kRed, kGreen, kBlue, kWhite}},
        // Left to right from its first letter: the Arabic words across the
        // style change are read from the right.
        {"Latin line ending in two Arabic words of two styles",
         {{u"Hello ", kGreen}, {salam, kWhite}, {kAlaykum, kRed}},
         SubtitleFormat::WebVtt,
         1,
         {kGreen, kRed, kWhite}},
        // ASS as scripts are written for it: each run apart, left to right.
        {"ASS runs set apart",
         {{salam, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {alaykum, kRed}},
         SubtitleFormat::AdvancedSubStationAlpha,
         1,
         {kWhite, kGreen, kBlue, kRed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const frames::Overlay o = DrawLine(row.runs, row.format, row.encoding);
        ASSERT_FALSE(o.pixels.empty());
        double previous = -1;
        for (const subtitles::Colour& c : row.leftToRight) {
            const double x = CentreOf(o, c);
            SCOPED_TRACE(testing::Message() << "colour " << int(c.r) << "," << int(c.g) << ","
                                            << int(c.b) << " at " << x);
            EXPECT_GT(x, previous + 10);
            previous = x;
        }
    }
}

TEST(Bidi, ARightToLeftRunSetApartReadsFromTheRight) {
    // One ASS run of two Arabic words and a Latin one: the Arabic words are
    // read from the right, the Latin word after them on the right (the run's
    // own paragraph is left to right). The words differ in width: the
    // narrower second word is the leftmost ink.
    const std::u16string text = std::u16string(kSalam) + u"   " + kAlaykum + u"   Hello";
    const ColouredRun one[] = {{text, kWhite}};
    const ColouredRun first[] = {{kSalam, kWhite}};
    const ColouredRun second[] = {{kAlaykum, kWhite}};
    const frames::Overlay line = DrawLine(one, subtitles::SubtitleFormat::AdvancedSubStationAlpha);
    const int salamWidth =
        InkOf(DrawLine(first, subtitles::SubtitleFormat::AdvancedSubStationAlpha), 128).Width();
    const int alaykumWidth =
        InkOf(DrawLine(second, subtitles::SubtitleFormat::AdvancedSubStationAlpha), 128).Width();
    ASSERT_GT(std::abs(salamWidth - alaykumWidth), 4);
    // The ink's columns in stretches split by gaps wider than a letter's: the words.
    const render_test::Ink all = InkOf(line, 128);
    std::vector<int> starts, ends;
    int lastInked = -100;
    for (int x = all.left; x < all.right; ++x) {
        bool inked = false;
        for (int y = all.top; y < all.bottom && !inked; ++y)
            inked = render_test::Alpha(render_test::PixelAt(line, x, y)) > 128;
        if (!inked) continue;
        if (x - lastInked > 16) {
            starts.push_back(x);
            ends.push_back(x + 1);
        }
        ends.back() = x + 1;
        lastInked = x;
    }
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_NEAR(ends[0] - starts[0], alaykumWidth, 2);
    EXPECT_NEAR(ends[1] - starts[1], salamWidth, 2);
}

}  // namespace
