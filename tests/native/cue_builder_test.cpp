/*
 * Checks how appended text and styling are packed into a document: equal font names or equal
 * styles share one index, and text stays in one run until something has to split it. A case
 * changes the builder's current style through style() or UseStyle, appends, and then interns the
 * style or finishes the cue. The builder writes into the Document it was given, so the indices it
 * hands out depend on the styles that were there before it. The table of style pairs serves two
 * tests, one through InternStyle and one on the bare compare, so a new row has to hold in both.
 */
#include "subtitles/cue_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/utf8_blocks.h"

namespace subtitles {
namespace {

TEST(FontNamesTest, EachNameIsKeptOnceAndTheDefaultComesFirst) {
    FontNames names;
    EXPECT_EQ(names[0], kDefaultFontName);
    EXPECT_EQ(names.Intern(kDefaultFontName), 0u);
    EXPECT_EQ(names.Intern(u"Verdana"), 1u);
    // UTF-8 and UTF-16 spellings go into one table, so a name added in one encoding must be found
    // through the other. Шрифт below checks the opposite direction.
    EXPECT_EQ(names.InternUtf8("Verdana"), 1u);
    EXPECT_EQ(names.Intern(u"verdana"), 2u);  // faces are told apart as written
    EXPECT_EQ(names.InternUtf8("Times New Roman"), 3u);
    EXPECT_EQ(names.InternUtf8("Шрифт"), 4u);
    EXPECT_EQ(names.Intern(u"Шрифт"), 4u);
    // Seven calls to intern leave five entries, because the default, Verdana and Шрифт were each
    // asked for when already present.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], u"Times New Roman");
}

TEST(FontNamesTest, ManyNamesAreFoundAgainPastTheFewScanned) {
    FontNames names;
    // Gives a distinct name for each number: the first letter is the remainder by 26, the second
    // the quotient. So 0 is "Face Aa", 27 is "Face Bb" and 499 is "Face Ft". Names would leave the
    // lowercase letters only from 676 on, above the count used here.
    const auto face = [](int i) {
        return u"Face " + std::u16string(1, char16_t(u'A' + i % 26)) +
               std::u16string(1, char16_t(u'a' + i / 26));
    };
    constexpr int kCount = 500;  // through several growths of the index
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // Indices are handed out in order of first use, and the default already holds 0, so name i
        // gets i + 1. The assertion is fatal because one wrong index would shift those after it.
        ASSERT_EQ(names.Intern(face(i)), static_cast<std::uint32_t>(i + 1));
    }
    // The second pass runs backwards and must only find names. If a lookup missed, the name would
    // be added again and come back with an index above 500.
    for (int i = kCount - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(names.Intern(face(i)), static_cast<std::uint32_t>(i + 1));
        ASSERT_EQ(names[static_cast<std::uint32_t>(i + 1)], face(i));
    }
    EXPECT_EQ(names.Intern(kDefaultFontName), 0u);
    // 500 faces and the default make 501, which shows that the second pass added nothing.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kCount + 1));
}

// Two styles, each the default changed by its function: whether the builder
// keeps them as one style. Every field must tell styles apart; -0 is +0, as
// operator== has it.
struct StylePairRow {
    const char* name;
    void (*first)(RunStyle&);
    void (*second)(RunStyle&);
    // The expected answer for interning: true means one shared index and one stored style, false
    // means two of each.
    bool same;
};

// Leaves the default style as it is, for rows where only one side differs.
void Unchanged(RunStyle&) {}

// In a row that expects a difference, the assigned value has to differ from the field's default,
// or both sides would be equal. That is why some colour channels are set to 0 and others to 1. A
// field added to RunStyle needs a row here to be covered by the interning test.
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
         // Both sides have one animation here, so where the animations begin matters and the
         // styles differ. In the row above the count stays 0, and 3 against 9 makes no difference.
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
        // A fresh document for each row lets the size check count just this pair. It also shows
        // that the style passed to the constructor is not stored by itself: "rotZ by sign" must
        // end with two styles, not three.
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
        // Asked for after both styles are stored, so a lookup that stops at the wrong entry, or
        // adds a third, shows up as another index.
        EXPECT_EQ(builder.InternStyle(), a);
        builder.style() = second;
        EXPECT_EQ(builder.InternStyle(), b);
    }
}

// The table of distinct styles is sized from the room a parser reserved, and
// grows where that was too little: a style kept in the document before the
// builder, or added through it, is found again at its index either way.
TEST(CueBuilderTest, ManyStylesAreFoundAgainHoweverTheTableWasSized) {
    struct Row {
        const char* name;
        // Capacity given to the style list before the builder is constructed; it does not add any
        // styles.
        std::size_t reserved;
        // How many styles the document holds before the builder sees it; added ones are numbered
        // after these.
        int kept;
    };
    // The last row outgrows its room: 100 places are reserved, but 40 kept and 600 added styles
    // make 640.
    const Row rows[] = {{"no room reserved", 0, 0},
                        {"kept styles, no room reserved", 0, 40},
                        {"room for all", 2000, 0},
                        {"kept styles, room for fewer", 100, 40}};
    constexpr int kAdded = 600;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document doc;
        doc.styles.reserve(row.reserved);
        for (int i = 0; i < row.kept; ++i) {
            // Kept styles use sizes from 1000 to 1039 and added ones 0 to 599, so the two groups
            // never coincide and each size has one right index.
            doc.styles.emplace_back().fontSize = 1000 + i;
        }
        CueBuilder builder(doc, RunStyle{});
        // With 40 kept styles, the first added one gets index 40 and the last 639; added(kAdded)
        // is then 640, the final size.
        const auto added = [&](int i) { return static_cast<std::uint32_t>(row.kept + i); };
        for (int i = 0; i < kAdded; ++i) {
            builder.style().fontSize = i;
            ASSERT_EQ(builder.InternStyle(), added(i));
        }
        // Kept styles are looked up only after all the additions, so they must have been entered
        // in the table at the start and have survived its growth.
        for (int i = 0; i < row.kept; ++i) {
            builder.style().fontSize = 1000 + i;
            ASSERT_EQ(builder.InternStyle(), static_cast<std::uint32_t>(i));
        }
        for (int i = 0; i < kAdded; ++i) {
            builder.style().fontSize = i;
            ASSERT_EQ(builder.InternStyle(), added(i));
        }
        EXPECT_EQ(doc.styles.size(), added(kAdded));
    }
}

// The builder's compare is operator==, field by field: for every pair of the
// table both ways, and for each number against its negation, -0, a neighbour
// and NaN (x and -x hash alike, so only the compare tells them apart).
TEST(CueBuilderTest, SameRunStyleIsOperatorEquals) {
    // The fields of type double, reached by member pointer so that one loop covers them. The trace
    // prints a field's position in this list, so a failure is read by counting from 0.
    constexpr double RunStyle::*kNumbers[] = {
        &RunStyle::fontSize, &RunStyle::borderX, &RunStyle::borderY,
        &RunStyle::shadowX,  &RunStyle::shadowY, &RunStyle::blur,
        &RunStyle::scaleX,   &RunStyle::scaleY,  &RunStyle::spacing,
        &RunStyle::rotX,     &RunStyle::rotY,    &RunStyle::rotZ,
        &RunStyle::shearX,   &RunStyle::shearY,  &RunStyle::drawingBaselineOffset};
    // There is no expected column, since operator== gives the answer: equal for the two zeros and
    // for 1e300, different for 3 and -3, for 1 and the next double above it, and for NaN with
    // itself.
    const struct {
        double a, b;
    } kValues[] = {{3, -3},
                   {0, -0.0},
                   {-0.0, -0.0},
                   {1, std::nextafter(1.0, 2.0)},
                   {std::nan(""), std::nan("")},
                   {1e300, 1e300}};
    // Tries both argument orders against one result, so a compare that treats its two sides
    // differently is caught.
    const auto check = [](const RunStyle& a, const RunStyle& b) {
        EXPECT_EQ(SameRunStyle(a, b), a == b);
        EXPECT_EQ(SameRunStyle(b, a), a == b);
    };
    for (const StylePairRow& row : kStylePairs) {
        SCOPED_TRACE(row.name);
        RunStyle first;
        row.first(first);
        RunStyle second;
        row.second(second);
        check(first, second);
    }
    for (std::size_t field = 0; field < std::size(kNumbers); ++field) {
        for (const auto& values : kValues) {
            SCOPED_TRACE(testing::Message()
                         << "number " << field << ": " << values.a << ", " << values.b);
            RunStyle a;
            a.*kNumbers[field] = values.a;
            RunStyle b;
            b.*kNumbers[field] = values.b;
            check(a, b);
        }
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
    // Each interning of such a style therefore lengthens the document's list by one, even when
    // nothing else has changed.
    EXPECT_EQ(doc.styles.size(), 2u);
}

// A sequence of appends and what ends a run: which runs the builder makes.
// Each run is written as its text ("#" for a drawing) and style, "/" before it
// for a line break, "~" for a new syllable; cues apart by "|".
struct RunSplitRow {
    const char* name;
    // Gets the list of cues so that a row can finish some itself. The test finishes the last one,
    // so a row must leave that one open.
    void (*build)(CueBuilder&, std::vector<Cue>&);
    // For example, "a@0 /bc@0" is a run "a" in style 0, then a line break and a run "bc" in the
    // same style.
    const char* runs;
};

// AppendUntil stops before an opening brace or a backslash, so "cd{x}" adds only "cd" and "b\N"
// only "b".
constexpr StopBytes kBlockStops("{\\");

const RunSplitRow kRunSplits[] = {
    {"text in one style is one run",
     [](CueBuilder& b, std::vector<Cue>&) {
         // The three ways of adding text must all continue the same open run.
         b.Append("ab");
         b.AppendUntil("cd{x}", kBlockStops);
         b.AppendChar(U'\u00e9');
     },
     "abcd\u00e9@0"},
    {"the same style again keeps the run",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         b.UseStyle(0, 0);
         b.Append("b");
         // Writing through style() without changing a value must not split the run; what counts is
         // whether the style is equal, not that it was touched.
         b.style().italic = false;
         b.Append("c");
     },
     "abc@0"},
    {"another style by index starts a run",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         b.UseStyle(1, 0);
         b.Append("b");
         b.UseStyle(0, 0);
         b.AppendUntil("c", kBlockStops);
     },
     "a@0 b@1 c@0"},
    {"a changed style starts a run, and so does the first again",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         // This equals the italic style the test placed at index 1, so the run is expected as @1
         // although the row never names an index.
         b.style().italic = true;
         b.AppendUntil("b\\N", kBlockStops);
         b.style().italic = false;
         b.AppendChar(U'c');
     },
     "a@0 b@1 c@0"},
    {"a break starts a run",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         b.BreakLine();
         b.Append("b");
         // The break belongs to the run that "b" opens; "c" joins that run and does not repeat it.
         b.Append("c");
     },
     "a@0 /bc@0"},
    {"a syllable starts a run",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         // The style stays the same, so the split comes from the syllable alone, and "c" still
         // joins "b" within it.
         b.StartSyllable(KaraokeKind::Switch, 0, 100);
         b.AppendUntil("b", kBlockStops);
         b.Append("c");
     },
     "a@0 ~bc@0"},
    {"a drawing is a run of its own",
     [](CueBuilder& b, std::vector<Cue>&) {
         b.Append("a");
         b.AppendDrawing(0, 1);
         b.Append("b");
     },
     "a@0 #@0 b@0"},
    {"a new cue starts a run",
     [](CueBuilder& b, std::vector<Cue>& cues) {
         b.Append("a");
         b.Finish(cues.emplace_back());
         b.Append("b");
     },
     "a@0 | b@0"},
    {"discarded text is gone, and the cue before is left as it was",
     [](CueBuilder& b, std::vector<Cue>& cues) {
         b.Append("a");
         b.Finish(cues.emplace_back());
         b.Append("b");
         // Text and runs of all cues are read through the one document, so discarding may only go
         // back to where the open cue began; "a" has to remain readable.
         b.Discard();
         b.Append("c");
     },
     "a@0 | c@0"},
};

// A cue of blanks (spaces, tabs, no-break spaces) is empty, whatever else
// looks like one at its first byte; each text appended alone, then after a blank.
TEST(CueBuilderTest, OnlyBlanksLeaveACueEmpty) {
    // "\xC2\xA0" is the no-break space in UTF-8. A lone "\xC2" and "\xC2\xA1" begin with the same
    // byte but are not blanks, so testing the first byte is not enough.
    const struct {
        const char* text;
        bool empty;
    } kTexts[] = {
        {" ", true},     {"\t", true},        {"\xC2\xA0", true}, {" \xC2\xA0\t ", true},
        {"a", false},    {" a", false},       {"\xC2", false},    {"\xC2\xA1", false},
        {"\x01", false}, {"\xD0\xAD", false}, {"\t\xC2", false},
    };
    for (const auto& row : kTexts) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        // The blank comes in a separate call, so emptiness must be tracked over the whole cue. The
        // expected value does not change, because a blank never fills a cue.
        for (const bool afterBlank : {false, true}) {
            // None of the texts holds a stop byte, so AppendUntil takes each one whole and must
            // agree with Append.
            for (const bool until : {false, true}) {
                Document doc;
                CueBuilder builder(doc, RunStyle{});
                if (afterBlank) builder.Append(" ");
                if (until) {
                    builder.AppendUntil(row.text, kBlockStops);
                } else {
                    builder.Append(row.text);
                }
                EXPECT_EQ(builder.Empty(), row.empty);
            }
        }
    }
}

TEST(CueBuilderTest, RunsEndWhereTheStyleOrTheLineChanges) {
    RunStyle italic;
    italic.italic = true;
    for (const RunSplitRow& row : kRunSplits) {
        SCOPED_TRACE(row.name);
        Document doc;
        // Fixes the numbers the rows rely on: 0 is the default style and 1 the italic one.
        doc.styles = {RunStyle{}, italic};
        CueBuilder builder(doc, RunStyle{});
        builder.UseStyle(0, 0);
        std::vector<Cue> cues;
        row.build(builder, cues);
        builder.Finish(cues.emplace_back());
        std::string runs;
        for (const Cue& cue : cues) {
            if (!runs.empty()) runs += " | ";
            // The namespace is written out because, inside a test body, plain Run would name the
            // member function inherited from testing::Test.
            for (const subtitles::Run& run : doc.RunsOf(cue)) {
                // Finds the first run of a cue by its address, which relies on RunsOf referring to
                // the same stored runs at each call.
                if (&run != &doc.RunsOf(cue).front()) runs += " ";
                if (run.breakBefore) runs += "/";
                if (run.karaoke != KaraokeKind::None) runs += "~";
                runs += run.commandCount > 0 ? std::string("#") : std::string(doc.TextOf(run));
                runs += "@" + std::to_string(run.style);
            }
        }
        EXPECT_EQ(runs, row.runs);
    }
}

}  // namespace
}  // namespace subtitles
