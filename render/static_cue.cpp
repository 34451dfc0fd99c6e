/*
 * Flattens a stored cue's lines into one list of runs, with flags marking where lines begin, and
 * copies its placement and style values beside them. Only the fade depends on the time.
 */
#include "render/static_cue.h"

#include "subtitles/timeline.h"

namespace render {

// The index is not checked, so it must be below document.cues.size().
void StaticCueValues(const subtitles::Document& document, std::size_t index, std::int64_t ms,
                     subtitles::EvaluatedCue& out) {
    const subtitles::Cue& cue = document.cues[index];
    out.cue = index;
    out.layer = cue.layer;
    out.alignment = cue.alignment;
    out.position = cue.position;
    // Cleared explicitly because out may be reused and still hold another cue's origin.
    out.origin.reset();
    out.margins = cue.margins;
    out.stackLevel = cue.stackLevel;
    out.wrapStyle = document.wrapStyle;
    out.borderStyle = cue.borderStyle;
    // Brings 0..255 to 0..1, so 51 becomes 0.2.
    out.fade = subtitles::FadeAlpha(cue, ms) / 255.0;
    out.clip = {};
    out.animated = cue.fadeInMs > 0 || cue.fadeOutMs > 0;
    out.runs.clear();
    for (const subtitles::Line& line : cue.lines) {
        bool first = true;
        if (line.runs.empty()) {
            // A blank line still takes its height.
            subtitles::EvaluatedRun blank;
            blank.breakBefore = !out.runs.empty();
            out.runs.push_back(blank);
        }
        for (const subtitles::Run& run : line.runs) {
            subtitles::EvaluatedRun r;
            r.text = run.text;
            // Only a line's first run breaks, and the cue's very first does not: lines of two runs
            // and one give false, false, true.
            r.breakBefore = first && !out.runs.empty();
            first = false;
            r.fontName = run.fontName;
            r.fontSize = run.fontSize;
            r.weight = run.bold ? 700 : 400;
            r.italic = run.italic;
            r.underline = run.underline;
            r.strikeOut = run.strikeOut;
            r.primary = run.primary;
            r.outline = run.outline;
            r.back = run.back;
            r.borderX = r.borderY = cue.outlineWidth;
            r.shadowX = r.shadowY = cue.shadowDepth;
            out.runs.push_back(r);
        }
    }
}

}  // namespace render
