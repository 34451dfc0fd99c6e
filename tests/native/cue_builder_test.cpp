#include "subtitles/cue_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "subtitles/document.h"

namespace subtitles {
namespace {

TEST(FontNamesTest, EachNameIsKeptOnceAndTheDefaultComesFirst) {
    FontNames names;
    EXPECT_EQ(names[0], kDefaultFontName);
    EXPECT_EQ(names.Intern(kDefaultFontName), 0u);
    EXPECT_EQ(names.Intern(u"Verdana"), 1u);
    EXPECT_EQ(names.InternUtf8("Verdana"), 1u);
    EXPECT_EQ(names.Intern(u"verdana"), 2u);  // faces are told apart as written
    EXPECT_EQ(names.InternUtf8("Times New Roman"), 3u);
    EXPECT_EQ(names.InternUtf8("Шрифт"), 4u);
    EXPECT_EQ(names.Intern(u"Шрифт"), 4u);
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], u"Times New Roman");
}

TEST(FontNamesTest, ManyNamesAreFoundAgainPastTheFewScanned) {
    FontNames names;
    const auto face = [](int i) {
        return u"Face " + std::u16string(1, char16_t(u'A' + i % 26)) +
               std::u16string(1, char16_t(u'a' + i / 26));
    };
    constexpr int kCount = 500;  // through several growths of the index
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(names.Intern(face(i)), static_cast<std::uint32_t>(i + 1));
    }
    for (int i = kCount - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(names.Intern(face(i)), static_cast<std::uint32_t>(i + 1));
        ASSERT_EQ(names[static_cast<std::uint32_t>(i + 1)], face(i));
    }
    EXPECT_EQ(names.Intern(kDefaultFontName), 0u);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount + 1));
}

// Two styles, each the default changed by its function: whether the builder
// keeps them as one style. Every field must tell styles apart; -0 is +0, as
// operator== has it.
struct StylePairRow {
    const char* name;
    void (*first)(RunStyle&);
    void (*second)(RunStyle&);
    bool same;
};

void Unchanged(RunStyle&) {}

const StylePairRow kStylePairs[] = {
    {"equal", Unchanged, Unchanged, true},
    {"-0 is +0", Unchanged, [](RunStyle& s) { s.rotZ = -0.0; }, true},
    {"-0 is +0 in a number that is 0 by default", [](RunStyle& s) { s.shearY = -0.0; },
     [](RunStyle& s) { s.shearY = 0.0; }, true},
    {"firstAnimation without animations", [](RunStyle& s) { s.firstAnimation = 3; },
     [](RunStyle& s) { s.firstAnimation = 9; }, true},
    {"firstAnimation with animations", [](RunStyle& s) { s.animationCount = 1; },
     [](RunStyle& s) {
         s.animationCount = 1;
         s.firstAnimation = 1;
     },
     false},
    {"animationCount", Unchanged, [](RunStyle& s) { s.animationCount = 1; }, false},
    {"font", Unchanged, [](RunStyle& s) { s.font = 1; }, false},
    {"fontSize", Unchanged, [](RunStyle& s) { s.fontSize = 66; }, false},
    {"borderX", Unchanged, [](RunStyle& s) { s.borderX = 3; }, false},
    {"borderY", Unchanged, [](RunStyle& s) { s.borderY = 3; }, false},
    {"shadowX", Unchanged, [](RunStyle& s) { s.shadowX = 3; }, false},
    {"shadowY", Unchanged, [](RunStyle& s) { s.shadowY = 3; }, false},
    {"blur", Unchanged, [](RunStyle& s) { s.blur = 0.5; }, false},
    {"scaleX", Unchanged, [](RunStyle& s) { s.scaleX = 1.5; }, false},
    {"scaleY", Unchanged, [](RunStyle& s) { s.scaleY = 1.5; }, false},
    {"spacing", Unchanged, [](RunStyle& s) { s.spacing = 1; }, false},
    {"rotX", Unchanged, [](RunStyle& s) { s.rotX = 10; }, false},
    {"rotY", Unchanged, [](RunStyle& s) { s.rotY = 10; }, false},
    {"rotZ", Unchanged, [](RunStyle& s) { s.rotZ = 10; }, false},
    {"rotZ by sign", [](RunStyle& s) { s.rotZ = 10; }, [](RunStyle& s) { s.rotZ = -10; }, false},
    {"shearX", Unchanged, [](RunStyle& s) { s.shearX = 0.25; }, false},
    {"shearY", Unchanged, [](RunStyle& s) { s.shearY = 0.25; }, false},
    {"drawingBaselineOffset", Unchanged, [](RunStyle& s) { s.drawingBaselineOffset = 4; }, false},
    {"weight", Unchanged, [](RunStyle& s) { s.weight = 700; }, false},
    {"be", Unchanged, [](RunStyle& s) { s.be = 1; }, false},
    {"encoding", Unchanged, [](RunStyle& s) { s.encoding = 204; }, false},
    {"drawingScale", Unchanged, [](RunStyle& s) { s.drawingScale = 1; }, false},
    {"primary", Unchanged, [](RunStyle& s) { s.primary.g = 0; }, false},
    {"secondary", Unchanged, [](RunStyle& s) { s.secondary.a = 0; }, false},
    {"outline", Unchanged, [](RunStyle& s) { s.outline.r = 1; }, false},
    {"back", Unchanged, [](RunStyle& s) { s.back.b = 1; }, false},
    {"italic", Unchanged, [](RunStyle& s) { s.italic = true; }, false},
    {"underline", Unchanged, [](RunStyle& s) { s.underline = true; }, false},
    {"strikeOut", Unchanged, [](RunStyle& s) { s.strikeOut = true; }, false},
};

TEST(CueBuilderTest, InternedStylesAreOneExactlyWhenEqual) {
    for (const StylePairRow& row : kStylePairs) {
        SCOPED_TRACE(row.name);
        Document doc;
        CueBuilder builder(doc, RunStyle{});
        RunStyle first;
        row.first(first);
        RunStyle second;
        row.second(second);
        builder.style() = first;
        const std::uint32_t a = builder.InternStyle();
        builder.style() = second;
        const std::uint32_t b = builder.InternStyle();
        EXPECT_EQ(a == b, row.same);
        EXPECT_EQ(doc.styles.size(), row.same ? 1u : 2u);
        // Each is found again among both.
        builder.style() = first;
        EXPECT_EQ(builder.InternStyle(), a);
        builder.style() = second;
        EXPECT_EQ(builder.InternStyle(), b);
    }
}

// As operator== has it, NaN is unlike itself: such a style is never found again.
TEST(CueBuilderTest, AStyleWithNaNIsNeverFoundAgain) {
    Document doc;
    CueBuilder builder(doc, RunStyle{});
    builder.style().blur = std::nan("");
    const std::uint32_t a = builder.InternStyle();
    builder.style().blur = std::nan("");
    EXPECT_NE(builder.InternStyle(), a);
    EXPECT_EQ(doc.styles.size(), 2u);
}

}  // namespace
}  // namespace subtitles
