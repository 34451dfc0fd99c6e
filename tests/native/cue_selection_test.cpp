/*
 * Checks how crowded subtitles are thinned out before drawing. SelectCuesToDraw picks document
 * indices up to a limit, MostCuesAtOnce finds the largest overlap, and DrawBudget moves the limit
 * by measured cost. Most inputs are generated as SubRip or SSA text and go through the real
 * loader, so parsing and sorting take part in the result; the overlap table builds its cues by
 * hand to keep them in the order written.
 */
#include "subtitles/cue_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subtitles/subtitle_loader.h"

namespace subtitles {
namespace {

// `count` SubRip cues from `startMs` to `endMs` each; an empty `text` gives blank cues.
std::string Cues(int count, int startMs, int endMs, const std::string& text = "Text") {
    // The hour is fixed at 00, so times must stay below one hour: 61000 gives 00:01:01,000.
    auto time = [](int ms) {
        char out[16];
        std::snprintf(out, sizeof(out), "00:%02d:%02d,%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
        return std::string(out);
    };
    std::string file;
    for (int i = 0; i < count; ++i) {
        // Numbering restarts at 1 in each call, so joined files repeat cue numbers. Blank text is
        // written as a no-break space, because a truly empty line would end the SubRip cue.
        file += std::to_string(i + 1) + "\n" + time(startMs) + " --> " + time(endMs) + "\n" +
                (text.empty() ? std::string("\xC2\xA0") : text) + "\n\n";
    }
    return file;
}

Document Load(const std::string& file) {
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
    // failed load the caller goes on with an empty document.
    LoadResult result = LoadSubtitles(file, 0);
    EXPECT_TRUE(result.ok()) << result.message;
    return result.document ? std::move(*result.document) : Document{};
}

std::vector<std::size_t> Range(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

TEST(SelectCuesToDraw, TakesTheFirstThatHaveTextAndReachThePicture) {
    // Reference text has a cell of 65 of 1080 rows: a picture reaches 17 stacked
    // lines (the last one partly), a tiny one no more lines than rows.
    const Document stack = Load(Cues(100, 1000, 2000));
    // Thirty cues at one point of a picture 100 rows high: stacked, they would stop at 17 lines as
    // above, so getting all 30 back shows that positioned cues are exempt.
    const Document ass = Load(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
        "Style: Default,Arial,36,&H00FFFFFF,2\n\n[Events]\n"
        "Format: Layer, Start, End, Style, Text\n" +
        [] {
            std::string events;
            for (int i = 0; i < 30; ++i)
                events += "Dialogue: 0,0:00:01.00,0:00:02.00,Default,{\\pos(320,180)}Sign\n";
            return events;
        }());
    // Indices 0 to 2 are blank and 3 to 5 have text, all with the same times, so a limit of 2 must
    // skip the first three and give 3 and 4.
    const Document blanks = Load(Cues(3, 1000, 2000, "") + Cues(3, 1000, 2000));
    struct Row {
        const char* name;
        // A reference, so the documents have to outlive the rows.
        const Document& document;
        std::vector<std::size_t> due;
        int frameHeight;
        std::size_t limit;
        std::vector<std::size_t> expected;
    };
    // 1080 / 65 is 16.6, rounded up to 17 lines. The first row has a picture ten times as high, so
    // that the limit of 7 decides and not the height.
    const Row rows[] = {
        {"the limit cuts a crowd", stack, Range(100), 1080 * 10, 7, Range(7)},
        {"stacked past the picture", stack, Range(100), 1080, 64, Range(17)},
        {"stacked past a tiny picture", stack, Range(100), 10, 64, Range(10)},
        {"positioned cues do not stack", ass, Range(30), 100, 64, Range(30)},
        {"indices past the document are ignored", stack, {0, 1, 500, 2}, 1080, 64, {0, 1, 2}},
        {"no picture", stack, Range(3), 0, 64, {}},
    };
    // Starts with a stray value and is reused by each row: a selection that appended to the output
    // instead of replacing it would fail, even where nothing is expected.
    std::vector<std::size_t> out{99};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SelectCuesToDraw(row.document, row.due, row.frameHeight, row.limit, out);
        EXPECT_EQ(out, row.expected);
    }
    // Blank cues take no place in the count.
    ASSERT_EQ(blanks.cues.size(), 6u);
    SelectCuesToDraw(blanks, Range(6), 1080, 2, out);
    EXPECT_EQ(out, (std::vector<std::size_t>{3, 4}));
}

// A cue counts from its start up to but not including its end, so touching cues give 1 and a cue
// with equal start and end adds nothing. The reported time is the earliest at which the largest
// count is reached: in the nested row that is 200, where the third cue joins.
TEST(MostCuesAtOnce, CountsTheLargestOverlap) {
    const auto cue = [](std::int64_t start, std::int64_t end) {
        Cue c;
        c.startMs = start;
        c.endMs = end;
        return c;
    };
    struct Row {
        const char* name;
        std::vector<Cue> cues;
        std::int64_t atMs;
        std::size_t count;
    };
    const std::vector<Row> rows = {
        {"none", {}, 0, 0},
        {"one after another, touching", {cue(0, 100), cue(100, 200), cue(200, 300)}, 0, 1},
        {"nested", {cue(0, 1000), cue(100, 900), cue(200, 300), cue(950, 990)}, 200, 3},
        {"shown for no time", {cue(0, 100), cue(50, 50), cue(50, 50)}, 0, 1},
        {"out of order", {cue(200, 300), cue(0, 1000), cue(100, 900)}, 200, 3},
        {"out of order after a crowd",
         {cue(0, 100), cue(10, 100), cue(20, 30), cue(5, 50), cue(6, 7)},
         20,
         4},
        {"the first of two crowds as large",
         {cue(0, 10), cue(5, 10), cue(20, 30), cue(20, 30)},
         5,
         2},
        {"ends passed, then a larger crowd",
         {cue(0, 50), cue(10, 40), cue(60, 200), cue(70, 200), cue(80, 90), cue(200, 210)},
         80,
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Crowd crowd = MostCuesAtOnce(row.cues);
        EXPECT_EQ(crowd.count, row.count);
        EXPECT_EQ(crowd.atMs, row.atMs);
    }
}

// The drawing maximum is the edge: 64 cues at once raise no issue, 100 raise one. The extra cue at
// 70000 overlaps none of the others, so the count in the message stays 100.
TEST(MostCuesAtOnce, ALoadedCrowdIsReportedWithWhatIsDrawn) {
    const char* hundred = "100 cues are shown at once at 61000 ms; only the first 64 are drawn";
    struct Row {
        const char* name;
        std::string file;
        const char* problem;  // nullptr: none
    };
    const Row rows[] = {
        {"a crowd", Cues(100, 61000, 62000), hundred},
        // Counted again once the cues are sorted.
        {"a crowd after a later cue", Cues(1, 70000, 71000) + Cues(100, 61000, 62000), hundred},
        {"as many as are drawn", Cues(64, 1000, 2000), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LoadResult result = LoadSubtitles(row.file, 0);
        ASSERT_TRUE(result.ok());
        if (!row.problem) {
            EXPECT_TRUE(result.document->issues.empty());
            continue;
        }
        // Must stop the test on a mismatch, since the next lines read the first issue.
        ASSERT_EQ(result.document->issues.size(), 1u);
        EXPECT_EQ(result.document->issues[0].line, 0);
        EXPECT_EQ(result.document->issues[0].message, row.problem);
    }
}

// A quarter of the frame interval is divided by the measured cost per cue. 16 cues in 16000 µs
// cost 1000 each, so 10 fit into 10000 µs and 25 into 25000 µs. Growth stops at twice the old
// limit and at 64, a limit never falls below 1, and drawing 2 cues of an allowed 16 does not raise
// it.
TEST(DrawBudget, AffordsAShareOfTheFrameIntervalByTheCostOfACue) {
    struct Step {
        std::size_t cues;
        std::int64_t microseconds;
        std::size_t limit;  // afterwards
    };
    struct Row {
        const char* name;
        std::int64_t frameInterval;
        std::vector<Step> steps;
    };
    const std::vector<Row> rows = {
        // 40 ms frames: 10 ms for subtitles.
        {"cheap cues grow by doubling up to the maximum",
         40000,
         {{16, 160, 32}, {32, 320, 64}, {64, 640, 64}}},
        {"few cheap cues keep the limit", 40000, {{2, 20, 16}}},
        {"expensive cues bring it down to what fits", 40000, {{16, 16000, 10}, {10, 50000, 2}}},
        {"one cue over the budget still draws one", 40000, {{1, 900000, 1}}},
        {"a slower frame rate affords more", 100000, {{16, 16000, 25}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new budget per row, while the steps inside a row build on each other: the second
        // starts from the limit the first one left.
        DrawBudget budget;
        EXPECT_EQ(budget.Limit(), DrawBudget::kFirstLimit);
        // Set before the first Record, because the same measurement leads to a different limit at
        // another interval.
        budget.SetFrameInterval(row.frameInterval);
        for (const Step& step : row.steps) {
            budget.Record(step.cues, step.microseconds);
            EXPECT_EQ(budget.Limit(), step.limit) << step.cues << " cues in " << step.microseconds;
        }
    }
}

}  // namespace
}  // namespace subtitles
