// Cues as renderer tests write them: lines of runs with their style inline and
// one outline and shadow per cue, turned into the model's flat storage by Build.
#pragma once

#include <string>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/document.h"
#include "subtitles/unicode.h"

namespace subtitles::test_support {

struct WrittenRun : RunStyle {
    std::u16string fontName{kDefaultFontName};  // Build interns it for RunStyle::font
    std::u16string text;
    bool bold = false;  // weight 700 when set
};

struct WrittenLine {
    std::vector<WrittenRun> runs;
};

struct WrittenCue : Cue {
    std::vector<WrittenLine> lines;
    double outlineWidth = 2;  // every run's borders
    double shadowDepth = 1;   // every run's shadow offsets
};

struct WrittenDocument {
    SubtitleFormat format = SubtitleFormat::SubRip;
    int playResX = kReferenceWidth;
    int playResY = kReferenceHeight;
    int wrapStyle = 0;
    std::vector<WrittenCue> cues;
};

inline Document Build(const WrittenDocument& written) {
    Document doc;
    doc.format = written.format;
    doc.playResX = written.playResX;
    doc.playResY = written.playResY;
    doc.wrapStyle = written.wrapStyle;
    CueBuilder builder(doc, RunStyle{});
    for (const WrittenCue& cue : written.cues) {
        Cue built = cue;
        for (std::size_t l = 0; l < cue.lines.size(); ++l) {
            if (l > 0) builder.BreakLine();
            for (const WrittenRun& run : cue.lines[l].runs) {
                builder.style() = run;
                builder.style().font = doc.fontNames.Intern(run.fontName);
                if (run.bold) builder.style().weight = 700;
                builder.style().borderX = builder.style().borderY = cue.outlineWidth;
                builder.style().shadowX = builder.style().shadowY = cue.shadowDepth;
                builder.Append(Utf16ToUtf8(run.text));
            }
        }
        builder.Finish(built);
        doc.cues.push_back(built);
    }
    return doc;
}

}  // namespace subtitles::test_support
