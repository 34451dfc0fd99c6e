/*
 * Checks the path from a requested family, weight and slant to a face id, and from that id to
 * metrics, glyphs, outlines and shaped runs. A glyph reference carries its own face, since a
 * character can come from a face other than the one asked for. Most tests share the provider from
 * WineFonts, so the faces they match stay in it for later tests. The test of fonts from memory
 * builds its own provider, because it has to start with none registered.
 */
#include "render/freetype/freetype_provider.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fonts.h"
#include "pictures.h"
#include "render/rasterizer.h"

namespace {

using render::FaceId;
using render::FreeTypeProvider;
using render_test::WineFonts;

TEST(FreeTypeProvider, MatchesFamiliesWeightsAndFallsBackToTheDefault) {
    FreeTypeProvider& fonts = WineFonts();
    const FaceId tahoma = fonts.MatchFace({u"tahoma", 400, false});
    const FaceId bold = fonts.MatchFace({u"Tahoma", 700, false});
    const FaceId missing = fonts.MatchFace({u"No Such Family", 400, false});
    ASSERT_NE(tahoma, render::kNoFace);
    EXPECT_NE(bold, tahoma);  // tahomabd.ttf
    EXPECT_EQ(missing, tahoma);
    EXPECT_EQ(fonts.MatchFace({u"TAHOMA", 400, false}), tahoma);  // stable ids
    // Tahoma's cell: winAscent 2049 + winDescent 423 of 2048 units.
    const render::FaceMetrics m = fonts.Metrics(tahoma);
    // Metrics are fractions of an em, not pixels or font units: 2049 / 2048 is about 1.0005 and
    // 423 / 2048 about 0.207.
    EXPECT_NEAR(m.ascent, 2049.0 / 2048, 1e-3);
    EXPECT_NEAR(m.descent, 423.0 / 2048, 1e-3);
    EXPECT_GT(m.underlinePosition, 0);
    EXPECT_GT(m.strikeOutPosition, m.underlineThickness);
}

TEST(FreeTypeProvider, OutlinesAreInEmsWithYDown) {
    FreeTypeProvider& fonts = WineFonts();
    const FaceId tahoma = fonts.MatchFace({u"Tahoma", 400, false});
    render::Path path;
    fonts.GlyphOutline(fonts.FindGlyph(tahoma, U'H'), path);
    ASSERT_FALSE(path.Empty());
    // At 100 pixels per em, an 'H' stands on the baseline about 0.73 em tall.
    const render::Bitmap b = render::FillPath(
        path, render::Matrix3::Translate(10, 120) * render::Matrix3::Scale(100, 100));
    const render_test::Ink ink = render_test::InkOf(b, 128);
    // The scale applies before the translation, so the baseline lies at y = 120. With y pointing
    // down the letter fills the rows above it, and the exclusive bottom is exactly 120.
    EXPECT_EQ(ink.bottom, 120);
    EXPECT_NEAR(ink.Height(), 73, 3);
    EXPECT_GT(ink.Width(), 50);
    // A space has no outline; synthetic italic slants, synthetic bold widens.
    fonts.GlyphOutline(fonts.FindGlyph(tahoma, U' '), path);
    EXPECT_TRUE(path.Empty());
    const FaceId italic = fonts.MatchFace({u"Tahoma", 400, true});
    fonts.GlyphOutline(fonts.FindGlyph(italic, U'l'), path);
    const render_test::Ink slanted = render_test::InkOf(render::FillPath(
        path, render::Matrix3::Translate(10, 120) * render::Matrix3::Scale(100, 100)));
    fonts.GlyphOutline(fonts.FindGlyph(tahoma, U'l'), path);
    const render_test::Ink upright = render_test::InkOf(render::FillPath(
        path, render::Matrix3::Translate(10, 120) * render::Matrix3::Scale(100, 100)));
    // An 'l' is a narrow upright stem, so nearly any slant shows up as extra width.
    EXPECT_GT(slanted.Width(), upright.Width() + 10);
}

TEST(FreeTypeProvider, ShapesRunsAndFindsMissingGlyphsElsewhere) {
    FreeTypeProvider& fonts = WineFonts();
    const FaceId tahoma = fonts.MatchFace({u"Tahoma", 400, false});
    std::vector<render::ShapedGlyph> glyphs;
    fonts.Shape(tahoma, u"Wi ж", false, glyphs);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_GT(glyphs[0].advance, glyphs[1].advance);  // W is wider than i
    // The cluster is the index in the text of the character that the glyph came from.
    EXPECT_EQ(glyphs[3].cluster, 3u);
    // Glyph 0 is the font's missing-glyph entry, so a nonzero index means that the character was
    // found.
    for (const auto& g : glyphs) EXPECT_NE(g.ref.glyph, 0u);
    // Wingdings has no Cyrillic: the letter comes from a face that has it.
    const FaceId wingdings = fonts.MatchFace({u"Wingdings", 400, false});
    // If the family weren't found, the default face would come back and the fallback below
    // wouldn't be tested.
    ASSERT_NE(wingdings, tahoma);
    const render::GlyphRef zhe = fonts.FindGlyph(wingdings, U'ж');
    EXPECT_NE(zhe.face, wingdings);
    EXPECT_NE(zhe.glyph, 0u);
    fonts.Shape(wingdings, u"ж", false, glyphs);
    ASSERT_EQ(glyphs.size(), 1u);
    // Shaping and single lookup have to agree on the fallback face, or the two would name
    // different glyphs for one letter.
    EXPECT_EQ(glyphs[0].ref, zhe);
    EXPECT_GT(glyphs[0].advance, 0.3);
}

TEST(FreeTypeProvider, RegistersFontsFromMemory) {
    std::ifstream file(std::string(SUBPLAYER_FONTS_DIR) + "/symbol.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(bytes.empty());
    // No font has this default family, so a failed match gives kNoFace instead of falling back to
    // a face.
    FreeTypeProvider fonts(u"Nothing");
    EXPECT_EQ(fonts.MatchFace({u"Symbol", 400, false}), render::kNoFace);
    // Bytes that aren't a font are refused, and the provider still accepts a real font afterwards.
    EXPECT_FALSE(fonts.AddFontData(std::vector<std::uint8_t>(100, 7)));
    EXPECT_TRUE(fonts.AddFontData(bytes));
    const FaceId symbol = fonts.MatchFace({u"Symbol", 400, false});
    ASSERT_NE(symbol, render::kNoFace);
    EXPECT_NE(fonts.FindGlyph(symbol, U'a').glyph, 0u);
}

}  // namespace
