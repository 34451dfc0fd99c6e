// SSA/ASS override tags ({\an8\pos(10,20)\t(\fs40)}): what one block of them
// does to the cue being built and to the style of the text after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/document.h"
#include "subtitles/ssa_style.h"

namespace subtitles::ssa {

// One event's state while its text is read.
inline constexpr std::uint32_t kStyleNotInterned = 0xFFFFFFFFu;

// What few events have, made when a tag first sets one of them, so that the
// many events without any need not build and drop them.
struct RareEventParts {
    CueExtras extras;  // kept in the document when the event ends, if it says any
    // A \t of the clip belongs to the cue, not to a run: kept here until the
    // event ends, so each run's animations stay one range of Document::animations.
    std::vector<Animation> clipAnimations;
    std::vector<AnimationTarget> clipTargets;
};

struct EventState {
    // styleIndex: style.run's index in the document's styles, kStyleNotInterned
    // until the first event of that style finds it. Inline: every event makes one.
    EventState(Document& doc, Cue& cue, CueBuilder& builder, const Style& style,
               const StyleTable& styles, int line, std::uint32_t& styleIndex)
        : doc(doc),
          cue(cue),
          builder(builder),
          eventStyle(style),
          styles(styles),
          line(line),
          durationMs(cue.endMs - cue.startMs),
          wrapStyle(doc.wrapStyle) {
        if (styleIndex == kStyleNotInterned) {
            RunStyle& run = builder.style();
            run = style.run;
            run.firstAnimation = 0;
            run.animationCount = 0;
            styleIndex = builder.InternStyle();
        }
        builder.UseStyle(styleIndex, static_cast<std::uint32_t>(doc.animations.size()));
    }

    RareEventParts& Rare() { return rare ? *rare : rare.emplace(); }
    CueExtras& Extras() { return Rare().extras; }

    Document& doc;
    Cue& cue;
    CueBuilder& builder;  // builder.style() is the style of the text that follows
    const Style& eventStyle;
    const StyleTable& styles;
    int line;
    std::int64_t durationMs;
    int wrapStyle;  // the document's, until \q

    // Where only one of several counts, libass (observed) keeps the first \pos
    // or \move, the first \an or \a, the first \org and the first \fad or \fade,
    // but the last \clip or \iclip.
    bool positioned = false;
    bool aligned = false;
    bool faded = false;
    bool originSet = false;
    // A karaoke syllable was started: only then may a run of the cue have one.
    bool syllables = false;
    std::int64_t karaokeMs = 0;  // where the next syllable starts
    // libass applies an event's tags in order at each time, so a static tag after
    // a \t of the same value holds that value ({\t(\fs50)\fs20} stays 20). Such
    // a tag adds a zero-length animation to the value; these say where that is
    // needed within the animations of the text that follows (reset by \r).
    std::uint32_t animatedSinceHeld = 0;  // a bit per AnimatedProperty
    std::uint32_t heldSomewhere = 0;      // a bit per AnimatedProperty with a hold
    std::uint32_t heldTarget[32];         // the latest hold's target (read only where held)
    std::size_t heldAtRuns[32];           // Document::runs.size() when it was made
    std::optional<RareEventParts> rare;   // none until a tag sets one of them
};

// Starts the animations of the text that follows afresh (an event's start, \r).
void ResetAnimations(EventState& state);

// Applies the tags of one block (its text between the braces).
void ApplyOverrideBlock(std::string_view block, EventState& state);

}  // namespace subtitles::ssa
