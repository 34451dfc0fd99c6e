#include "subtitle_filter/gdi_font_provider.h"
#include "subtitle_filter/gdi_glyph_outline.h"
#include "renamed_font.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using render::FaceId;
using render::Path;
using render::PathVerb;
using render::Vec2;
using subtitle_filter::GdiFontProvider;

// Wine's Tahoma (fonts-wine, as the prefix installs it): 2048 units per em,
// usWinAscent 2049, usWinDescent 423; 'H' (glyph 43) spans x 152..1233 and
// y 0..1489 with a 1382-unit advance; the bold face advances 'H' by 1565.
constexpr double kEm = 2048;

struct Box {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};

Box BoxOf(const Path& path) {
    Box box;
    for (const Vec2& p : path.points) {
        box.left = std::min(box.left, p.x);
        box.right = std::max(box.right, p.x);
        box.top = std::min(box.top, p.y);
        box.bottom = std::max(box.bottom, p.y);
    }
    return box;
}

// Signed areas of a path's contours (the polygon through its points), to see
// winding directions.
std::vector<double> ContourAreas(const Path& path) {
    std::vector<double> areas;
    std::vector<Vec2> contour;
    std::size_t at = 0;
    auto finish = [&] {
        if (contour.size() < 3) return contour.clear();
        double area = 0;
        for (std::size_t i = 0; i < contour.size(); ++i) {
            const Vec2& a = contour[i];
            const Vec2& b = contour[(i + 1) % contour.size()];
            area += a.x * b.y - b.x * a.y;
        }
        areas.push_back(area / 2);
        contour.clear();
    };
    for (const PathVerb verb : path.verbs) {
        if (verb == PathVerb::Move) finish();
        for (std::size_t i = 0; i < render::PointsOf(verb); ++i)
            contour.push_back(path.points[at++]);
        if (verb == PathVerb::Close) finish();
    }
    finish();
    return areas;
}

class GdiFontProviderTest : public ::testing::Test {
  protected:
    FaceId Face(std::u16string_view family, int weight = 400, bool italic = false) {
        return fonts.MatchFace({family, weight, italic});
    }
    GdiFontProvider fonts;
};

TEST_F(GdiFontProviderTest, MatchesFamiliesCaseInsensitivelyAndFallsBackToADefault) {
    const FaceId tahoma = Face(u"Tahoma");
    ASSERT_NE(tahoma, render::kNoFace);
    EXPECT_EQ(fonts.FamilyOf(tahoma), L"Tahoma");
    EXPECT_EQ(Face(u"tAHOMA"), tahoma);
    const FaceId bold = Face(u"Tahoma", 700);
    EXPECT_NE(bold, tahoma);
    EXPECT_EQ(fonts.FamilyOf(bold), L"Tahoma");

    // A family nobody has gives an installed default face, never "no face".
    const FaceId missing = Face(u"No Such Family 7f3a");
    ASSERT_NE(missing, render::kNoFace);
    EXPECT_FALSE(fonts.FamilyOf(missing).empty());
    EXPECT_NE(fonts.FamilyOf(missing), L"No Such Family 7f3a");
    EXPECT_EQ(Face(u""), missing);
}

TEST_F(GdiFontProviderTest, MetricsAreTheFacesInEms) {
    const render::FaceMetrics metrics = fonts.Metrics(Face(u"Tahoma"));
    EXPECT_NEAR(metrics.ascent, 2049 / kEm, 1 / kEm);
    EXPECT_NEAR(metrics.descent, 423 / kEm, 1 / kEm);
    EXPECT_GT(metrics.underlinePosition, 0);  // below the baseline
    EXPECT_GT(metrics.underlineThickness, 0);
    EXPECT_GT(metrics.strikeOutPosition, 0.1);  // above it, near the x-height's middle
    EXPECT_LT(metrics.strikeOutPosition, 0.5);
    EXPECT_GT(metrics.strikeOutThickness, 0);
}

TEST_F(GdiFontProviderTest, OutlineOfAKnownGlyphHasItsBoxInEmsWithYDown) {
    const FaceId tahoma = Face(u"Tahoma");
    const render::GlyphRef h = fonts.FindGlyph(tahoma, U'H');
    EXPECT_EQ(h.face, tahoma);
    EXPECT_EQ(h.glyph, 43u);
    Path path;
    fonts.GlyphOutline(h, path);
    ASSERT_FALSE(path.Empty());
    const Box box = BoxOf(path);
    EXPECT_NEAR(box.left, 152 / kEm, 1 / kEm);
    EXPECT_NEAR(box.right, 1233 / kEm, 1 / kEm);
    EXPECT_NEAR(box.top, -1489 / kEm, 1 / kEm);  // above the baseline: negative
    EXPECT_NEAR(box.bottom, 0, 1 / kEm);
    EXPECT_EQ(ContourAreas(path).size(), 1u);
    EXPECT_TRUE(std::all_of(path.verbs.begin(), path.verbs.end(), [](PathVerb v) {
        return v == PathVerb::Move || v == PathVerb::Line || v == PathVerb::Close;
    }));
}

TEST_F(GdiFontProviderTest, CurvedGlyphKeepsItsCurvesAndItsHoleWindsTheOtherWay) {
    Path path;
    fonts.GlyphOutline(fonts.FindGlyph(Face(u"Tahoma"), U'o'), path);
    EXPECT_TRUE(std::any_of(path.verbs.begin(), path.verbs.end(), [](PathVerb v) {
        return v == PathVerb::Quad || v == PathVerb::Cubic;
    }));
    const std::vector<double> areas = ContourAreas(path);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_LT(areas[0] * areas[1], 0);
    // The path's points are all on or inside the glyph's box.
    const Box box = BoxOf(path);
    EXPECT_NEAR(box.top, -1147 / kEm, 2 / kEm);
    EXPECT_NEAR(box.bottom, 30 / kEm, 2 / kEm);

    Path blank;
    fonts.GlyphOutline(fonts.FindGlyph(Face(u"Tahoma"), U' '), blank);
    EXPECT_TRUE(blank.Empty());
}

TEST_F(GdiFontProviderTest, ShapingGivesAdvancesInEmsAndClusters) {
    const FaceId tahoma = Face(u"Tahoma");
    std::vector<render::ShapedGlyph> glyphs;
    fonts.Shape(tahoma, u"HHo", false, glyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].ref.glyph, 43u);
    EXPECT_NEAR(glyphs[0].advance, 1382 / kEm, 1 / kEm);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(glyphs[i].cluster, i);
        EXPECT_EQ(glyphs[i].ref.face, tahoma);
    }
    fonts.Shape(Face(u"Tahoma", 700), u"H", false, glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NEAR(glyphs[0].advance, 1565 / kEm, 1 / kEm);

    fonts.Shape(tahoma, u"", false, glyphs);
    EXPECT_TRUE(glyphs.empty());
}

TEST_F(GdiFontProviderTest, RunsShapedAgainComeBackAsAFreshProviderShapesThem) {
    // Shaped runs are remembered by face, text and direction: more runs than
    // are kept, the same text in two faces (the bold 'H' advances further) and
    // both directions (brackets mirror), one run the prefix of another, mixed
    // scripts, and a run too long to be kept.
    const FaceId faces[] = {Face(u"Tahoma"), Face(u"Tahoma", 700)};
    std::vector<std::u16string> texts = {u"H",
                                         u"HH",
                                         u"HHo",
                                         u"ab \u0627\u0628",
                                         u"(\u0627)",
                                         u"H\u2603H",
                                         std::u16string(3000, u'o')};
    for (int i = 0; i < 400; ++i) {
        const std::string line = "line " + std::to_string(i * 7919 % 1000);
        texts.emplace_back(line.begin(), line.end());
    }
    GdiFontProvider fresh;
    std::vector<std::vector<render::ShapedGlyph>> wanted;
    for (const std::u16string& text : texts) {
        for (const int weight : {400, 700})
            for (const bool rightToLeft : {false, true})
                fresh.Shape(fresh.MatchFace({u"Tahoma", weight, false}), text, rightToLeft,
                            wanted.emplace_back());
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < texts.size(); ++k) {
            // The second pass goes backwards, so the runs last kept come first.
            const std::size_t i = pass == 0 ? k : texts.size() - 1 - k;
            for (std::size_t v = 0; v < 4; ++v) {
                const std::size_t f = v / 2;
                SCOPED_TRACE(testing::Message() << "pass " << pass << ", run " << i << ", face "
                                                << f << ", right to left " << v % 2);
                std::vector<render::ShapedGlyph> got;
                fonts.Shape(faces[f], texts[i], v % 2 == 1, got);
                const std::vector<render::ShapedGlyph>& want = wanted[4 * i + v];
                ASSERT_EQ(got.size(), want.size());
                for (std::size_t g = 0; g < got.size(); ++g) {
                    EXPECT_EQ(got[g].ref.glyph, want[g].ref.glyph);
                    EXPECT_EQ(got[g].cluster, want[g].cluster);
                    EXPECT_EQ(got[g].advance, want[g].advance);
                    EXPECT_EQ(got[g].offsetX, want[g].offsetX);
                    EXPECT_EQ(got[g].ref.face == faces[f], want[g].ref.face == faces[f]);
                }
            }
        }
    }
    std::vector<render::ShapedGlyph> regular, bold;
    fonts.Shape(faces[0], u"H", false, regular);
    fonts.Shape(faces[1], u"H", false, bold);
    ASSERT_EQ(regular.size(), 1u);
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_NEAR(regular[0].advance, 1382 / kEm, 1 / kEm);
    EXPECT_NEAR(bold[0].advance, 1565 / kEm, 1 / kEm);
    // A run kept in one direction is not given for the other.
    std::vector<render::ShapedGlyph> forwards, backwards;
    fonts.Shape(faces[0], u"(", false, forwards);
    fonts.Shape(faces[0], u"(", true, backwards);
    ASSERT_EQ(forwards.size(), 1u);
    ASSERT_EQ(backwards.size(), 1u);
    EXPECT_NE(forwards[0].ref, backwards[0].ref);
}

TEST_F(GdiFontProviderTest, RightToLeftTextComesInVisualOrder) {
    // Tahoma has Arabic: "ab" then two Arabic letters, which read right to left.
    std::vector<render::ShapedGlyph> glyphs;
    fonts.Shape(Face(u"Tahoma"), u"ab \u0627\u0628", false, glyphs);
    ASSERT_GE(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].cluster, 0u);
    EXPECT_EQ(glyphs[1].cluster, 1u);
    // The last glyph on the right is the first Arabic letter.
    EXPECT_EQ(glyphs.back().cluster, 3u);
    EXPECT_EQ(glyphs[glyphs.size() - 2].cluster, 4u);
}

TEST_F(GdiFontProviderTest, MissingGlyphComesFromAFallbackFaceOrIsNotdef) {
    const FaceId tahoma = Face(u"Tahoma");
    // Nothing has a glyph for a private code point of plane 16.
    const render::GlyphRef none = fonts.FindGlyph(tahoma, U'\U0010FFFD');
    EXPECT_EQ(none.face, tahoma);
    EXPECT_EQ(none.glyph, 0u);

    // Tahoma lacks the snowman; DejaVu Sans (Debian's, which Wine sees) has it.
    const render::GlyphRef snowman = fonts.FindGlyph(tahoma, U'\u2603');
    if (snowman.glyph == 0) GTEST_SKIP() << "no installed face has U+2603";
    EXPECT_NE(snowman.face, tahoma);
    Path path;
    fonts.GlyphOutline(snowman, path);
    EXPECT_FALSE(path.Empty());

    // Shaping a run with it takes that glyph from the fallback face, in place.
    std::vector<render::ShapedGlyph> glyphs;
    fonts.Shape(tahoma, u"H\u2603H", false, glyphs);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[0].ref.face, tahoma);
    EXPECT_EQ(glyphs[1].ref.face, snowman.face);
    EXPECT_EQ(glyphs[1].ref.glyph, snowman.glyph);
    EXPECT_EQ(glyphs[1].cluster, 1u);
    EXPECT_GT(glyphs[1].advance, 0.2);
    EXPECT_EQ(glyphs[2].ref.face, tahoma);
    EXPECT_EQ(glyphs[2].cluster, 2u);
}

TEST_F(GdiFontProviderTest, EmbeddedFontIsMatchedOnceAdded) {
    const FaceId before = Face(u"Quahog");
    EXPECT_NE(fonts.FamilyOf(before), L"Quahog");

    const std::vector<std::uint8_t> font = RenamedTahoma(L"tahomabd.ttf", "Quahog");
    ASSERT_GT(font.size(), 10000u);
    ASSERT_TRUE(fonts.AddFontData(font));
    const FaceId after = Face(u"quahog");
    EXPECT_EQ(fonts.FamilyOf(after), L"Quahog");
    std::vector<render::ShapedGlyph> glyphs;
    fonts.Shape(after, u"H", false, glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NEAR(glyphs[0].advance, 1565 / kEm, 1 / kEm);  // the bold face's, not the default's

    const std::uint8_t junk[64] = {1, 2, 3};
    EXPECT_FALSE(fonts.AddFontData(junk));
    EXPECT_FALSE(fonts.AddFontData({}));
}

TEST(GdiFontProvider, DeletesEveryFontWhenItGoes) {
    // GDI object counts read 0 under Wine: ask each font's handle whether it exists.
    std::vector<HFONT> made;
    {
        GdiFontProvider fonts;
        ASSERT_TRUE(fonts.AddFontData(RenamedTahoma(L"tahomabd.ttf", "Quahog")));
        for (const char16_t* family : {u"Tahoma", u"Quahog", u"No Such Family"}) {
            for (const int weight : {400, 700}) {
                const FaceId face = fonts.MatchFace({family, weight, false});
                fonts.FindGlyph(face, U'\u2603');  // opens the fallback faces too
                made.push_back(fonts.FontOf(face));
                ASSERT_EQ(GetObjectType(made.back()), static_cast<DWORD>(OBJ_FONT));
            }
        }
    }
    for (const HFONT font : made) EXPECT_EQ(GetObjectType(font), 0u);
}

TEST(GdiGlyphOutline, MalformedRecordsEndTheOutlineWithoutReadingPastIt) {
    // One contour: start (1, 2), a line to (3, 2), then a curve record claiming
    // more points than the contour holds.
    struct Record {
        TTPOLYGONHEADER header;
        WORD type, count;
        POINTFX points[1];
        WORD badType, badCount;
    } record{};
    record.header.dwType = TT_POLYGON_TYPE;
    record.header.cb = sizeof record;
    record.header.pfxStart = {{0, 1}, {0, 2}};
    record.type = TT_PRIM_LINE;
    record.count = 1;
    record.points[0] = {{0, 3}, {0, 2}};
    record.badType = TT_PRIM_QSPLINE;
    record.badCount = 500;
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    // TTPOLYCURVE is {WORD, WORD, POINTFX[]}: lay out the first curve by hand.
    Path path;
    subtitle_filter::ParseNativeOutline(bytes.data(), bytes.size(), 0.5, path);
    ASSERT_GE(path.points.size(), 2u);
    EXPECT_EQ(path.points[0], (Vec2{0.5, -1}));
    EXPECT_EQ(path.points[1], (Vec2{1.5, -1}));

    // A header longer than the buffer gives nothing.
    record.header.cb = 4096;
    std::memcpy(bytes.data(), &record, sizeof record);
    subtitle_filter::ParseNativeOutline(bytes.data(), bytes.size(), 1, path);
    EXPECT_TRUE(path.Empty());
}

}  // namespace
