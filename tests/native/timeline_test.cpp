/*
 * Checks which cues a Timeline shows at a time, when its picture changes, how fades dim a cue, and
 * how AssignStackLevels places cues shown together. Short tables turn spans into cues and compare
 * literal answers; random cues are held against plain scans of the whole list. Answers name cues
 * by their index, so the order in which a test lists them matters, and each test lists them by
 * ascending start. A cue is shown from its start up to but not including its end, and one whose
 * end is not after its start is never shown.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subtitles/stacking.h"
#include "subtitles/timeline.h"

namespace subtitles {
namespace {

// Times in milliseconds. The end may equal or precede the start, which the rows use for cues that
// never show.
struct Span {
    std::int64_t start;
    std::int64_t end;
};

// Keeps the order, so the index of a span is the index of its cue. Other fields stay at their
// defaults, and the tables built this way expect changes at starts and ends alone.
std::vector<Cue> CuesOf(const std::vector<Span>& spans) {
    std::vector<Cue> cues;
    for (const Span& s : spans) {
        Cue cue;
        cue.startMs = s.start;
        cue.endMs = s.end;
        cues.push_back(cue);
    }
    return cues;
}

// Starts from an empty vector each time; the tests that care about reuse call ActiveAt with a
// vector of their own.
std::vector<std::size_t> Active(const Timeline& timeline, std::int64_t ms) {
    std::vector<std::size_t> out;
    timeline.ActiveAt(ms, out);
    return out;
}

TEST(TimelineTest, ActiveAtSmallCases) {
    struct Row {
        const char* name;
        std::vector<Span> spans;
        std::int64_t at;
        std::vector<std::size_t> expected;
    };
    // In the last row, at 30, the cue ending at 20 is gone, the one starting at 40 has not come,
    // and the one from 30 to 31 is just in, which leaves 0, 1, 3 and 4.
    const Row rows[] = {
        {"empty timeline", {}, 0, {}},
        {"before the first", {{100, 200}}, 99, {}},
        {"start is inclusive", {{100, 200}}, 100, {0}},
        {"end is exclusive", {{100, 200}}, 200, {}},
        {"zero length is never shown", {{100, 100}}, 100, {}},
        {"end before start is never shown", {{100, 50}}, 75, {}},
        {"nested, inner", {{0, 1000}, {200, 300}}, 250, {0, 1}},
        {"nested, after inner", {{0, 1000}, {200, 300}}, 300, {0}},
        {"touching: next starts as one ends", {{0, 100}, {100, 200}}, 100, {1}},
        {"same start, display order", {{10, 30}, {10, 20}, {10, 40}}, 15, {0, 1, 2}},
        {"negative times", {{-50, 10}}, -1, {0}},
        {"many at once, ascending",
         {{0, 50}, {5, 500}, {10, 20}, {15, 600}, {30, 31}, {40, 400}},
         30,
         {0, 1, 3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Timeline timeline(CuesOf(row.spans));
        EXPECT_EQ(Active(timeline, row.at), row.expected);
    }
}

// Random cues of mixed lengths against a plain scan of every cue.
TEST(TimelineTest, ActiveAtMatchesAScanOfEveryCue) {
    std::mt19937 random(12345);
    for (const int count : {1, 2, 7, 100, 2000}) {
        SCOPED_TRACE("cues: " + std::to_string(count));
        std::vector<Span> spans;
        std::int64_t start = 0;
        for (int i = 0; i < count; ++i) {
            // A running sum keeps the starts ascending, and a step of 0 gives two cues the same
            // start.
            start += random() % 3000;
            // About one cue in ten may last up to 200 seconds and so stay shown beneath many later
            // short ones. A length of 0 can come up too, which mixes in cues that are never shown.
            const std::int64_t length = (random() % 10 == 0) ? random() % 200000 : random() % 5000;
            spans.push_back({start, start + length});
        }
        const std::vector<Cue> cues = CuesOf(spans);
        const Timeline timeline(cues);
        ASSERT_EQ(timeline.size(), cues.size());
        // Kept across the whole walk, so ActiveAt has to drop the answer of the time before.
        std::vector<std::size_t> out;
        // Begins before any cue can start and moves on by 1 to 700 ms, fine enough to land inside
        // most gaps and overlaps without trying each millisecond.
        for (std::int64_t ms = -10; ms < start + 10000; ms += 1 + random() % 700) {
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < cues.size(); ++i) {
                if (cues[i].startMs <= ms && ms < cues[i].endMs) expected.push_back(i);
            }
            timeline.ActiveAt(ms, out);
            ASSERT_EQ(out, expected) << "at " << ms;

            // The greatest value stands for no further change, and min can only lower it.
            std::int64_t next = std::numeric_limits<std::int64_t>::max();
            for (const Cue& cue : cues) {
                // A cue that is never shown changes nothing on screen, so neither of its times
                // counts.
                if (cue.endMs <= cue.startMs) continue;
                if (cue.startMs > ms) next = std::min(next, cue.startMs);
                if (cue.endMs > ms) next = std::min(next, cue.endMs);
            }
            ASSERT_EQ(timeline.NextChangeAfter(ms), next) << "at " << ms;

            // The mirror of the search above, with the least value for no change yet. A change
            // exactly at ms belongs here and not to the next one, so the two answers enclose ms as
            // last <= ms < next.
            std::int64_t last = std::numeric_limits<std::int64_t>::min();
            for (const Cue& cue : cues) {
                if (cue.endMs <= cue.startMs) continue;
                if (cue.startMs <= ms) last = std::max(last, cue.startMs);
                if (cue.endMs <= ms) last = std::max(last, cue.endMs);
            }
            ASSERT_EQ(timeline.LastChangeAtOrBefore(ms), last) << "at " << ms;
        }
    }
}

TEST(TimelineTest, ActiveAtReusesAWarmVector) {
    const Timeline timeline(CuesOf({{0, 100}, {10, 90}, {20, 80}, {200, 300}}));
    std::vector<std::size_t> out;
    // Asked first at the time when the most cues are shown, so the vector has all the room the
    // later times need.
    timeline.ActiveAt(50, out);
    ASSERT_EQ(out.size(), 3u);
    const std::size_t* storage = out.data();
    const std::size_t capacity = out.capacity();
    // These times need room for 1, 1, 3, 2 and 0 cues. The last shows that an empty answer keeps
    // the storage as well.
    for (const std::int64_t ms : {0, 250, 50, 85, 1000}) {
        timeline.ActiveAt(ms, out);
        EXPECT_EQ(out.data(), storage) << "at " << ms;
        EXPECT_EQ(out.capacity(), capacity) << "at " << ms;
    }
}

TEST(TimelineTest, NextChangeAfter) {
    struct Row {
        const char* name;
        std::vector<Span> spans;
        std::int64_t after;
        std::int64_t expected;
    };
    constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
    // In the row asked after 120, the candidates are 150, 200 and 400, and the nearest wins. Asked
    // exactly on a time, that time no longer counts.
    const Row rows[] = {
        {"no cues", {}, 0, kNever},
        {"before a cue: its start", {{100, 200}}, 0, 100},
        {"on a start: the end", {{100, 200}}, 100, 200},
        {"inside: the nearer of end and next start", {{100, 200}, {150, 400}}, 120, 150},
        {"after the last end", {{100, 200}}, 200, kNever},
        {"zero-length cue changes nothing", {{100, 100}, {300, 400}}, 50, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Timeline(CuesOf(row.spans)).NextChangeAfter(row.after), row.expected);
    }
}

// A picture kept until the next change must not miss a fade starting or stopping.
TEST(TimelineTest, NextChangeAfterIncludesTheEdgesOfFades) {
    Cue cue;
    cue.startMs = 1000;
    cue.endMs = 5000;
    cue.fadeInMs = 300;
    cue.fadeOutMs = 700;
    Cue whole;  // a fade as long as the cue adds no edge inside it
    whole.startMs = 6000;
    whole.endMs = 7000;
    whole.fadeInMs = 1000;
    // The first cue changes the picture at 1000, 1300 (1000 + 300), 4300 (5000 - 700) and 5000;
    // the second adds 6000 and 7000.
    const Timeline timeline(std::vector<Cue>{cue, whole});
    struct Row {
        const char* name;
        std::int64_t after;
        std::int64_t expected;
    };
    const Row rows[] = {
        {"before: the start", 0, 1000},
        {"fading in: where it stops", 1000, 1300},
        {"shown still: where the fade-out starts", 1300, 4300},
        {"fading out: the end", 4300, 5000},
        {"the second cue's fade-in ends with it", 6000, 7000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(timeline.NextChangeAfter(row.after), row.expected);
        // The stretch that ends there began at the change before it (the
        // first row's, before anything, at none).
        EXPECT_EQ(timeline.LastChangeAtOrBefore(row.expected - 1),
                  row.after == 0 ? std::numeric_limits<std::int64_t>::min() : row.after);
    }
}

TEST(TimelineTest, FadesAnimateOnlyWhileTheyRun) {
    Cue fading;
    fading.startMs = 1000;
    fading.endMs = 3000;
    fading.fadeInMs = 200;
    fading.fadeOutMs = 500;
    Cue still;
    still.startMs = 0;
    still.endMs = 10000;
    const Timeline timeline(std::vector<Cue>{still, fading});

    struct Row {
        const char* name;
        std::int64_t at;
        bool animated;
        int alpha;  // of the fading cue
    };
    // Alpha is the share of the fade times 255, rounded to nearest: 100 of 200 ms is 127.5 and
    // gives 128, and the last of 500 ms is 0.51 and gives 1. A fade-out counts as animated from
    // its first moment, though alpha is still 255 there.
    const Row rows[] = {
        {"fade-in starts from nothing", 1000, true, 0},
        {"halfway in", 1100, true, 128},
        {"fade-in done", 1200, false, 255},
        {"between fades", 2000, false, 255},
        {"fade-out begins", 2500, true, 255},
        {"halfway out", 2750, true, 128},
        {"last moment", 2999, true, 1},
        {"gone: only the still cue", 3000, false, 0},
        {"before: only the still cue", 999, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(timeline.AnimatedAt(row.at), row.animated);
        EXPECT_EQ(FadeAlpha(fading, row.at), row.alpha);
        // A cue without fades is 255 at any time, within its span or not; whether it is shown is
        // for ActiveAt to say.
        EXPECT_EQ(FadeAlpha(still, row.at), 255);
    }
    // Times however far away are outside the fading cue, not wrapped into it.
    for (const std::int64_t at :
         {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        EXPECT_EQ(FadeAlpha(fading, at), 0) << at;
        EXPECT_EQ(FadeAlpha(still, at), 255) << at;
    }
}

TEST(TimelineTest, OverlappingFadesTakeTheDimmer) {
    Cue cue;
    cue.startMs = 0;
    cue.endMs = 1000;
    cue.fadeInMs = 800;
    // The fades together are longer than the cue, so both run from 200 to 800.
    cue.fadeOutMs = 800;
    // At 500 the fade-in is at 5/8 and the fade-out at 5/8 too; at 700 the fade-out wins.
    EXPECT_EQ(FadeAlpha(cue, 500), 159);
    // The fade-out has 300 of 800 ms left, 95.6 rounded to 96, while the fade-in alone would give
    // 223.
    EXPECT_EQ(FadeAlpha(cue, 700), 96);
    EXPECT_EQ(FadeAlpha(cue, 300), 96);
}

// The defaults let a row write just the fields in which its cue differs: {0, 100, 8} changes the
// alignment alone.
struct StackCue {
    std::int64_t start;
    std::int64_t end;
    int alignment = 2;
    int layer = 0;
    bool positioned = false;
};

TEST(StackingTest, AssignsTheLowestFreeLevelAndKeepsShownOnes) {
    struct Row {
        const char* name;
        std::vector<StackCue> cues;
        std::vector<int> levels;
    };
    // More anchors than a usual script has: each is found again when its layer returns.
    Row manyAnchors{"forty layers, two cues at once in each", {}, {}};
    // The first round starts at 0 and gets level 0 in each layer. The second starts at 10, while
    // those cues are still shown, and gets level 1.
    for (int round = 0; round < 2; ++round) {
        for (int layer = 0; layer < 40; ++layer) {
            manyAnchors.cues.push_back({round * 10, 1000, 2, layer});
            manyAnchors.levels.push_back(round);
        }
    }
    // In the row with a gap, the cue at 200 finds levels 0 and 2 held until 1000 and level 1 free
    // since 100, so it takes 1. A level is free again at the very time its cue ends.
    const Row rows[] = {
        {"one after another", {{0, 100}, {100, 200}, {200, 300}}, {0, 0, 0}},
        {"two at once", {{0, 100}, {50, 150}}, {0, 1}},
        {"the lower one leaves, the upper stays, a new one fills the gap",
         {{0, 100}, {50, 300}, {150, 250}},
         {0, 1, 0}},
        {"three deep", {{0, 1000}, {10, 1000}, {20, 1000}}, {0, 1, 2}},
        {"gap in the middle is refilled first",
         {{0, 1000}, {10, 100}, {20, 1000}, {200, 300}},
         {0, 1, 2, 1}},
        {"other alignment does not stack", {{0, 100}, {0, 100, 8}}, {0, 0}},
        {"other layer does not stack", {{0, 100}, {0, 100, 2, 1}}, {0, 0}},
        {"positioned cues neither stack nor push",
         {{0, 100}, {0, 100, 2, 0, true}, {0, 100}},
         {0, 0, 1}},
        {"zero length holds no place", {{0, 0}, {0, 100}}, {0, 0}},
        {"same alignment again after another kind",
         {{0, 100, 8}, {0, 100, 2}, {0, 100, 8}},
         {0, 0, 1}},
        manyAnchors,
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Cue> cues;
        for (const StackCue& s : row.cues) {
            Cue cue;
            cue.startMs = s.start;
            cue.endMs = s.end;
            cue.alignment = s.alignment;
            cue.layer = s.layer;
            if (s.positioned) cue.position = Point{10, 10};
            // No row expects 7, so a cue that is passed over fails, positioned and zero-length
            // ones included.
            cue.stackLevel = 7;  // stale values are overwritten
            cues.push_back(cue);
        }
        AssignStackLevels(cues);
        std::vector<int> levels;
        for (const Cue& cue : cues) levels.push_back(cue.stackLevel);
        EXPECT_EQ(levels, row.levels);
    }
}

// Whatever the mix, simultaneous cues at one anchor never share a level, and a
// level stays with its cue: checked at every start against a plain scan.
TEST(StackingTest, SimultaneousCuesNeverShareALevel) {
    std::mt19937 random(99);
    std::vector<Cue> cues;
    std::int64_t start = 0;
    for (int i = 0; i < 3000; ++i) {
        // The starts must ascend, since the inner loop below stops at the first cue that starts
        // too late.
        start += random() % 400;
        Cue cue;
        cue.startMs = start;
        cue.endMs = start + random() % 3000;
        cue.alignment = random() % 3 == 0 ? 8 : 2;
        // Two alignments and two layers make four anchors, each with many cues at once.
        cue.layer = static_cast<int>(random() % 2);
        cues.push_back(cue);
    }
    AssignStackLevels(cues);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // Later cues start no earlier, so the first one at or past the end of cue i ends the
        // search. A cue i of zero length ends it at once and needs no check of its own.
        for (std::size_t j = i + 1; j < cues.size() && cues[j].startMs < cues[i].endMs; ++j) {
            if (cues[j].alignment != cues[i].alignment || cues[j].layer != cues[i].layer) continue;
            // A cue j of zero length can start inside cue i, but it holds no place and may share a
            // level.
            if (cues[j].endMs <= cues[j].startMs) continue;
            ASSERT_NE(cues[i].stackLevel, cues[j].stackLevel) << "cues " << i << " and " << j;
        }
    }
}

}  // namespace
}  // namespace subtitles
