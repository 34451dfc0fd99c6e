// Right-to-left text through GDI: Uniscribe's bidi levels and shaping
// direction, and where each run's ink lands when the renderer sets a line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/renderer.h"
#include "subtitle_filter/gdi_font_provider.h"

namespace {

using subtitle_filter::GdiFontProvider;
using subtitles::Colour;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;
using subtitles::SubtitleFormat;

// The letters are stored in the order they are read, so index 0 is the one that lands furthest
// right.
constexpr char16_t kSalam[] = u"\u0633\u0644\u0627\u0645";          // Arabic
constexpr char16_t kAlaykum[] = u"\u0639\u0644\u064A\u0643\u0645";  // Arabic
constexpr char16_t kShalom[] = u"\u05E9\u05DC\u05D5\u05DD";         // Hebrew
constexpr char16_t kOlam[] = u"\u05E2\u05D5\u05DC\u05DD";           // Hebrew

// One provider for all tests, made on first use. DrawLine's static renderer is built from it, and
// since the provider is finished first it is also destroyed last.
GdiFontProvider& Fonts() {
    static GdiFontProvider fonts;
    return fonts;
}

TEST(GdiBidi, LevelsFollowTheParagraphsFirstStrongCharacterOrTheGivenLevel) {
    struct Row {
        const char* name;
        std::u16string text;
        // -1 lets the text decide; 0 sets the paragraph left to right.
        int base;
        int paragraph;
        // One level per UTF-16 unit: even runs left to right, odd right to left.
        std::vector<std::uint8_t> levels;
    };
    // Latin inside a right-to-left paragraph gets 2, the next even level above 1. A space between
    // two directions takes the paragraph's level: 1 in the second row, 0 in the third and fourth.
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
        {"no strong character", u"12 !", -1, 0, {0, 0, 0, 0}},
    };
    // Shared by the rows without clearing, so BidiLevels has to replace what it finds there, not
    // append.
    std::vector<std::uint8_t> levels;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Fonts().BidiLevels(row.text, row.base, levels), row.paragraph);
        EXPECT_EQ(levels, row.levels);
    }
}

TEST(GdiBidi, RightToLeftShapingMirrorsBracketsAndSetsGlyphsFromTheRight) {
    const render::FaceId tahoma = Fonts().MatchFace({u"Tahoma"});
    std::vector<render::ShapedGlyph> open, close;
    Fonts().Shape(tahoma, u"(", true, open);
    Fonts().Shape(tahoma, u")", false, close);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(close.size(), 1u);
    // An opening bracket read from right to left looks like a closing one, so both calls must give
    // the same glyph.
    EXPECT_EQ(open[0].ref, close[0].ref);
    std::vector<render::ShapedGlyph> word;
    Fonts().Shape(tahoma, kSalam, true, word);
    ASSERT_GE(word.size(), 3u);  // lam and alef may join in one glyph
    // Glyphs come in order from left to right and cluster is the index into the text. The word's
    // last letter, index 3, is therefore the first glyph, and its first letter, index 0, the last.
    EXPECT_EQ(word.front().cluster, 3u);
    EXPECT_EQ(word.back().cluster, 0u);
}

struct ColouredRun {
    std::u16string_view text;
    Colour colour;
};
constexpr Colour kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255},
    kBlue{0, 0, 255, 255};

// A line of coloured runs, centred in a 640x360 frame.
frames::Overlay DrawLine(std::span<const ColouredRun> runs, SubtitleFormat format, int encoding) {
    static render::Renderer renderer(Fonts());
    subtitles::Document d;
    d.format = format;
    d.playResX = 640;
    d.playResY = 360;
    EvaluatedCue cue;
    cue.alignment = 5;
    // The middle of the 640x360 frame, which is also the script's resolution, so no scaling comes
    // in.
    cue.position = subtitles::Point{320, 180};
    for (const ColouredRun& r : runs) {
        EvaluatedRun run;
        run.text = r.text;
        run.fontName = u"Tahoma";
        run.fontSize = 40;
        // Outline and shadow would add ink in other colours and widen what CentreOf measures.
        run.borderX = run.borderY = run.shadowX = run.shadowY = 0;
        run.primary = r.colour;
        run.encoding = encoding;
        cue.runs.push_back(run);
    }
    frames::Overlay out;
    renderer.Render(d, std::span(&cue, 1), 640, 360, out);
    return out;
}

// The middle of a colour's ink, across; -1 when there is none.
double CentreOf(const frames::Overlay& o, Colour c) {
    // Starts as an empty range: any matching pixel lowers left and raises right, and right stays
    // -1 if none matches.
    int left = 1 << 30, right = -1;
    auto similar = [](unsigned a, unsigned b) { return (a > b ? a - b : b - a) < 40; };
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            const std::uint32_t p = o.pixels[static_cast<std::size_t>(y) * o.width + x];
            // Pixels are 0xAARRGGBB. Faintly covered edge pixels are skipped, and each channel may
            // be off by less than 40.
            if ((p >> 24) > 128 && similar((p >> 16) & 0xFF, c.r) &&
                similar((p >> 8) & 0xFF, c.g) && similar(p & 0xFF, c.b)) {
                // o.left turns the overlay's column into the frame's. The right edge is exclusive:
                // ink in columns 10 to 19 gives 10 and 20, so a centre of 15.
                left = std::min(left, o.left + x);
                right = std::max(right, o.left + x + 1);
            }
        }
    return right < 0 ? -1 : (left + right) / 2.0;
}

TEST(GdiBidi, RunsOfALineLandInTheOrderTheLineIsRead) {
    struct Row {
        const char* name;
        std::vector<ColouredRun> runs;
        SubtitleFormat format;
        int encoding;
        std::vector<Colour> leftToRight;  // the runs' ink, as it lands
    };
    // The runs hold views into these strings, so they are named locals that outlive the rows; a
    // view of a temporary would dangle.
    const std::u16string salam = std::u16string(kSalam) + u" ";
    const std::u16string alaykum = std::u16string(u" ") + kAlaykum;
    const std::u16string shalom = std::u16string(kShalom) + u" ";
    const std::u16string olam = std::u16string(u" ") + kOlam;
    // In a right-to-left line the first run lands at the right, while "Hel" and "lo" keep their
    // order as one Latin word: red, green, blue, white. In the Latin line only the two Arabic runs
    // change places. The last row has the Hebrew row's text with encoding 1, and its runs land in
    // the order they are written.
    const Row rows[] = {
        {"Arabic line, a Latin word and a style change in it, as one paragraph",
         {{salam, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {alaykum, kRed}},
         SubtitleFormat::SubRip,
         1,
         {kRed, kGreen, kBlue, kWhite}},
        {"Hebrew line in ASS with Encoding -1",
         {{shalom, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {olam, kRed}},
         SubtitleFormat::AdvancedSubStationAlpha,
         -1,
         {kRed, kGreen, kBlue, kWhite}},
        {"Latin line ending in two Arabic words of two styles",
         {{u"Hello ", kGreen}, {salam, kWhite}, {kAlaykum, kRed}},
         SubtitleFormat::WebVtt,
         1,
         {kGreen, kRed, kWhite}},
        {"ASS runs set apart",
         {{shalom, kWhite}, {u"Hel", kGreen}, {u"lo", kBlue}, {olam, kRed}},
         SubtitleFormat::AdvancedSubStationAlpha,
         1,
         {kWhite, kGreen, kBlue, kRed}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const frames::Overlay o = DrawLine(row.runs, row.format, row.encoding);
        ASSERT_FALSE(o.pixels.empty());
        // A missing colour gives -1, which fails the check below even for the first run, since
        // that one needs more than 9.
        double previous = -1;
        for (const Colour& c : row.leftToRight) {
            const double x = CentreOf(o, c);
            SCOPED_TRACE(testing::Message() << "colour " << int(c.r) << "," << int(c.g) << ","
                                            << int(c.b) << " at " << x);
            // Ten pixels of margin, so that centres falling almost together do not count as an
            // order.
            EXPECT_GT(x, previous + 10);
            previous = x;
        }
    }
}

}  // namespace
