// What every parsed document must satisfy, checked after each fuzz input, and
// the rest of the pipeline (stacking, the timeline) run over it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <cmath>

#include "subtitles/document.h"
#include "subtitles/evaluation.h"
#include "subtitles/stacking.h"
#include "subtitles/timeline.h"

namespace fuzzing {

// Turns broken promises of the parser and evaluator into aborts, which libFuzzer reports as
// crashes. CheckDocument first verifies the ranges by which cues, runs, styles, animations and
// paths refer to the document's shared tables, then orders the cues where needed, assigns stack
// levels and builds a Timeline. It walks that timeline from change to change and hands the cues
// active at each stop to CheckEvaluation, which can also be called directly for a chosen cue and
// time. The document is changed on the way: its cues may be reordered, and they go through
// AssignStackLevels.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Unlike assert, this stays in force when NDEBUG is defined.
inline void Require(bool condition, const char* what) {
    if (!condition) Fail(what);
}

inline bool Finite(double v) { return std::isfinite(v); }

// The evaluated values of one cue at ms stay in their documented bounds.
inline void CheckEvaluation(const subtitles::Document& doc, std::size_t cue, std::int64_t ms) {
    using namespace subtitles;
    // One buffer serves all calls, so values of the previous cue are still in it when EvaluateCue
    // starts. The run count check below would catch runs left over from a longer cue.
    static EvaluatedCue out;  // warm, as the renderer keeps it
    EvaluateCue(doc, cue, ms, out);
    // A NaN fails here too, since both comparisons are false for it.
    Require(out.fade >= 0 && out.fade <= 1, "fade is 0..1");
    Require(out.runs.size() == doc.cues[cue].runCount, "one evaluated run per run");
    if (out.position)
        Require(Finite(out.position->x) && Finite(out.position->y), "finite position");
    if (out.clip.kind == ClipKind::Rectangle) {
        // Equal edges pass, so an empty rectangle is allowed.
        Require(out.clip.left <= out.clip.right && out.clip.top <= out.clip.bottom,
                "a clip rectangle is ordered");
    }
    for (const EvaluatedRun& run : out.runs) {
        Require(Finite(run.fontSize) && run.fontSize >= 0, "evaluated size is finite");
        Require(Finite(run.borderX) && Finite(run.borderY) && Finite(run.shadowX) &&
                    Finite(run.shadowY) && Finite(run.scaleX) && Finite(run.scaleY) &&
                    Finite(run.rotX) && Finite(run.rotY) && Finite(run.rotZ) &&
                    Finite(run.shearX) && Finite(run.shearY) && Finite(run.spacing) &&
                    Finite(run.blur),
                "evaluated values are finite");
        Require(run.be >= 0 && run.be <= kMaxBe && run.blur >= 0 && run.blur <= kMaxBlur,
                "be and blur in bounds");
        Require(run.karaoke.fill >= 0 && run.karaoke.fill <= 1, "karaoke fill is 0..1");
        for (const PathCommand& c : run.drawing.commands) {
            // The sum is taken in 64 bits: in 32 bits, 4294967295 + 2 would wrap to 1 and pass.
            Require(c.first + std::uint64_t{c.count} <= run.drawing.points.size(),
                    "a drawing's points are there");
        }
    }
}

// sorted: whether the document must already be in display order.
inline void CheckDocument(subtitles::Document& doc, bool sorted) {
    using namespace subtitles;
    Require(doc.playResX > 0 && doc.playResY > 0, "PlayRes is positive");
    for (const ParseIssue& issue : doc.issues) {
        // Line 0 is the file as a whole (the loader's count of cues shown at once).
        Require(issue.line >= 0, "issues carry a 1-based line, or 0 for the whole file");
        Require(!issue.message.empty(), "issues say what is wrong");
    }
    for (const Cue& cue : doc.cues) {
        // A cue of zero length is accepted; the half-open scan below never counts it as active.
        Require(cue.endMs >= cue.startMs, "no cue ends before it starts");
        Require(cue.alignment >= 1 && cue.alignment <= 9, "alignment is a numpad digit");
        Require(cue.fadeInMs >= 0 && cue.fadeOutMs >= 0, "fades are not negative");
        // Must hold before RunsOf walks the range. A cue without runs may have firstRun equal to
        // the table's size.
        Require(cue.firstRun + std::uint64_t{cue.runCount} <= doc.runs.size(),
                "a cue's runs are in the document");
        Require(cue.extras == kNoExtras || cue.extras < doc.cueExtras.size(),
                "a cue's extras are in the document");
        const CueExtras& extras = doc.ExtrasOf(cue);
        Require(
            extras.firstAnimation + std::uint64_t{extras.animationCount} <= doc.animations.size(),
            "a cue's animations are in the document");
        // The command range is checked only for path clips; other kinds are not held to it.
        if (extras.clip.kind == ClipKind::Path) {
            Require(extras.clip.firstCommand + std::uint64_t{extras.clip.commandCount} <=
                        doc.pathCommands.size(),
                    "a clip's path is in the document");
        }
        for (const Run& run : doc.RunsOf(cue)) {
            // The text range and the style index are checked before TextOf and StyleOf use them.
            Require(run.textBegin + std::uint64_t{run.textLength} <= doc.text.size(),
                    "a run's text is in the document");
            Require(run.style < doc.styles.size(), "a run's style is in the table");
            Require(run.firstCommand + std::uint64_t{run.commandCount} <= doc.pathCommands.size(),
                    "a drawing is in the document");
            const RunStyle& style = doc.StyleOf(run);
            Require(style.fontSize > 0 && style.fontSize <= 10000, "font size is in bounds");
            Require(style.font < doc.fontNames.size(), "a style's face is in the table");
            Require(
                style.firstAnimation + std::uint64_t{style.animationCount} <= doc.animations.size(),
                "a style's animations are in the document");
            const std::string_view text = doc.TextOf(run);
            Require(text.find_first_of("\r\n") == std::string_view::npos,
                    "no line break inside a run");
        }
    }
    // Goes over the whole table, so animations that no cue or style refers to are checked as well.
    for (const Animation& animation : doc.animations) {
        Require(animation.firstTarget + std::uint64_t{animation.targetCount} <=
                    doc.animationTargets.size(),
                "an animation's targets are in the document");
    }
    for (const PathCommand& command : doc.pathCommands) {
        Require(command.first + std::uint64_t{command.count} <= doc.pathPoints.size(),
                "a command's points are in the document");
    }
    // Compares starts alone, so cues with equal starts count as sorted in either order, and the
    // stable sort below keeps them in file order.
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
    // One millisecond before the earliest start, where nothing is active yet: a first cue at 1000
    // gives 999. The front cue is the earliest only because the cues are in order by now.
    std::int64_t at = doc.cues.empty() ? 0 : doc.cues.front().startMs - 1;
    // The cap bounds the work on documents with many changes, as each step scans all cues and
    // compares the active ones pairwise.
    for (int step = 0; step < 64; ++step) {
        timeline.ActiveAt(at, active);
        expected.clear();
        for (std::size_t i = 0; i < doc.cues.size(); ++i) {
            // The end is exclusive: a cue from 1000 to 2000 is active at 1000 and 1999, but not at
            // 2000.
            if (doc.cues[i].startMs <= at && at < doc.cues[i].endMs) expected.push_back(i);
        }
        // Vector equality includes order, so ActiveAt must give the indices ascending, as the scan
        // does.
        Require(active == expected, "ActiveAt matches a scan");
        for (const std::size_t i : active) {
            for (const std::size_t j : active) {
                const Cue& a = doc.cues[i];
                const Cue& b = doc.cues[j];
                // Only cues without a position of their own, in the same layer and with the same
                // alignment, compete for a place; others may share a level.
                if (i != j && !a.position && !b.position && a.alignment == b.alignment &&
                    a.layer == b.layer) {
                    Require(a.stackLevel != b.stackLevel,
                            "simultaneous cues at one anchor are stacked apart");
                }
            }
            (void)FadeAlpha(doc.cues[i], at);
            CheckEvaluation(doc, i, at);
        }
        (void)timeline.AnimatedAt(at);
        const std::int64_t next = timeline.NextChangeAfter(at);
        // Strict progress keeps the walk from stopping at one time; INT64_MAX stands for no
        // further change and ends it.
        Require(next > at, "the next change is later");
        if (next == INT64_MAX) break;
        at = next;
    }
}

}  // namespace fuzzing
