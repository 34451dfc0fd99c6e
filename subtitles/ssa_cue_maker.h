// Makes the cues of SSA/ASS events: each event's style found by its name, the
// cue's place from the style and the event, and its text built into the document.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/document.h"
#include "subtitles/ssa_dialogue.h"
#include "subtitles/ssa_style.h"

namespace subtitles::ssa {

// Makes cues in the order the events are given (the caller sorts them after);
// the style table is not to change while it makes them.
class CueMaker {
  public:
    CueMaker(Document& doc, const StyleTable& styles);

    // Makes the event read at `line` a cue of the document, unless it shows
    // nothing (only tags or blanks); its problems are told at that line.
    void Make(int line, const DialogueFields& event);
    // Whether the cues made so far came in the order of their start times, as in
    // most scripts: then they need no sorting.
    bool InStartOrder() const { return inStartOrder_; }

  private:
    std::uint32_t* StyleIndexOf(const Style* style);
    void UseStyleNamed(int line, std::string_view name);

    Document& doc_;
    const StyleTable& styles_;
    CueBuilder builder_;
    std::string_view lastStyleName_;  // the last event's style, looked up once
    const Style* lastStyle_ = nullptr;
    // The styles events used, with their index in the document's styles.
    std::unordered_map<const Style*, std::uint32_t> internedStyles_;
    std::uint32_t* lastStyleIndex_ = nullptr;
    // The names events gave of styles the table has: a script's events
    // mostly take turns among a few.
    struct NamedStyle {
        std::string_view name;
        const Style* style;
        std::uint32_t* index;
    };
    std::vector<NamedStyle> namedStyles_;
    bool inStartOrder_ = true;
    std::int64_t lastStartMs_ = std::numeric_limits<std::int64_t>::min();  // the last cue kept
};

}  // namespace subtitles::ssa
