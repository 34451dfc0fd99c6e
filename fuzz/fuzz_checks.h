// What every parsed document must satisfy, checked after each fuzz input, and
// the rest of the pipeline (stacking, the timeline) run over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/stacking.h"
#include "subtitles/timeline.h"

namespace fuzzing {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

// sorted: whether the document must already be in display order.
inline void CheckDocument(subtitles::Document& doc, bool sorted) {
    using namespace subtitles;
    Require(doc.playResX > 0 && doc.playResY > 0, "PlayRes is positive");
    for (const ParseIssue& issue : doc.issues) {
        Require(issue.line >= 1, "issues carry a 1-based line");
        Require(!issue.message.empty(), "issues say what is wrong");
    }
    for (const Cue& cue : doc.cues) {
        Require(cue.endMs >= cue.startMs, "no cue ends before it starts");
        Require(cue.alignment >= 1 && cue.alignment <= 9, "alignment is a numpad digit");
        Require(cue.fadeInMs >= 0 && cue.fadeOutMs >= 0, "fades are not negative");
        for (const Line& line : cue.lines) {
            for (const Run& run : line.runs) {
                Require(!run.text.empty(), "no empty runs");
                Require(run.fontSize > 0, "font size is positive");
                for (const char16_t c : run.text)
                    Require(c != u'\n' && c != u'\r', "no line break inside a run");
            }
        }
    }
    const auto byStart = [](const Cue& a, const Cue& b) { return a.startMs < b.startMs; };
    if (sorted) {
        Require(std::is_sorted(doc.cues.begin(), doc.cues.end(), byStart), "cues sorted by start");
    } else {
        std::stable_sort(doc.cues.begin(), doc.cues.end(), byStart);
    }

    AssignStackLevels(doc.cues);
    const Timeline timeline(doc);
    Require(timeline.size() == doc.cues.size(), "the timeline holds every cue");

    // A few times around every boundary, against a plain scan.
    std::vector<std::size_t> active;
    std::vector<std::size_t> expected;
    std::int64_t at = doc.cues.empty() ? 0 : doc.cues.front().startMs - 1;
    for (int step = 0; step < 64; ++step) {
        timeline.ActiveAt(at, active);
        expected.clear();
        for (std::size_t i = 0; i < doc.cues.size(); ++i) {
            if (doc.cues[i].startMs <= at && at < doc.cues[i].endMs) expected.push_back(i);
        }
        Require(active == expected, "ActiveAt matches a scan");
        for (const std::size_t i : active) {
            for (const std::size_t j : active) {
                const Cue& a = doc.cues[i];
                const Cue& b = doc.cues[j];
                if (i != j && !a.position && !b.position && a.alignment == b.alignment &&
                    a.layer == b.layer) {
                    Require(a.stackLevel != b.stackLevel,
                            "simultaneous cues at one anchor are stacked apart");
                }
            }
            (void)FadeAlpha(doc.cues[i], at);
        }
        (void)timeline.AnimatedAt(at);
        const std::int64_t next = timeline.NextChangeAfter(at);
        Require(next > at, "the next change is later");
        if (next == INT64_MAX) break;
        at = next;
    }
}

}  // namespace fuzzing
