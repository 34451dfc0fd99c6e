#include "subtitles/ssa_cue_maker.h"

#include <cstring>

#include "subtitles/inlining.h"
#include "subtitles/ssa_event.h"
#include "subtitles/ssa_tags.h"
#include "subtitles/ssa_values.h"

namespace subtitles::ssa {

namespace {

template <typename Word>
Word WordAt(std::string_view text, std::size_t at) {
    Word word;
    std::memcpy(&word, text.data() + at, sizeof(word));
    return word;
}

// Whether two style names are the same bytes. Every event names its style,
// mostly the one before's: the short names are compared as two words, which
// may overlap, where a call of memcmp would cost more than the comparing; and
// inlined, as a call would too.
SUBTITLES_INLINE bool SameName(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    if (size >= 8 && size <= 16) {
        return WordAt<std::uint64_t>(a, 0) == WordAt<std::uint64_t>(b, 0) &&
               WordAt<std::uint64_t>(a, size - 8) == WordAt<std::uint64_t>(b, size - 8);
    }
    if (size >= 4 && size < 8) {
        return WordAt<std::uint32_t>(a, 0) == WordAt<std::uint32_t>(b, 0) &&
               WordAt<std::uint32_t>(a, size - 4) == WordAt<std::uint32_t>(b, size - 4);
    }
    return a == b;
}

}  // namespace

CueMaker::CueMaker(Document& doc, const StyleTable& styles)
    : doc_(doc), styles_(styles), builder_(doc, RunStyle{}) {}

std::uint32_t* CueMaker::StyleIndexOf(const Style* style) {
    return &internedStyles_.try_emplace(style, kStyleNotInterned).first->second;
}

void CueMaker::UseStyleNamed(int line, std::string_view name) {
    lastStyleName_ = name;
    for (const NamedStyle& known : namedStyles_) {
        if (SameName(known.name, name)) {
            lastStyle_ = known.style;
            lastStyleIndex_ = known.index;
            return;
        }
    }
    lastStyle_ = styles_.Find(name);
    if (lastStyle_) {
        lastStyleIndex_ = StyleIndexOf(lastStyle_);
        // A few names are enough; a name not kept is looked up again.
        if (namedStyles_.size() < 16) namedStyles_.push_back({name, lastStyle_, lastStyleIndex_});
        return;
    }
    // An event that names no style (no Style field) takes Default quietly; an
    // unknown name is told each time an event turns to it.
    if (!name.empty()) AddIssue(doc_, line, "unknown style " + Quoted(name) + "; using Default");
    lastStyle_ = &styles_.FindOrDefault(name);
    lastStyleIndex_ = StyleIndexOf(lastStyle_);
}

namespace {

// A new cue as an event and its style place it. The cue array's new element is
// converted from it, written in place field by field: emplace_back() would zero
// the cue before its fields are set, and a Cue made beside it would be copied.
struct PlacedCue {
    const DialogueFields& event;
    const Style& style;

    operator Cue() const {
        // A zero margin in an event means "the style's".
        return Cue{
            .startMs = event.startMs,
            .endMs = event.endMs,
            .position = std::nullopt,
            .margins = {event.marginL != 0 ? event.marginL : style.margins.left,
                        event.marginR != 0 ? event.marginR : style.margins.right,
                        event.marginV != 0 ? event.marginV : style.margins.vertical},
            .alignment = style.alignment,
            .layer = event.layer,
            .borderStyle = style.borderStyle,
        };
    }
};

}  // namespace

void CueMaker::Make(int line, const DialogueFields& event) {
    if (!lastStyle_ || !SameName(event.style, lastStyleName_)) UseStyleNamed(line, event.style);
    const Style& style = *lastStyle_;
    // Made in place: nothing else adds cues while the text is built.
    Cue& cue = doc_.cues.emplace_back(PlacedCue{event, style});
    EventState state(doc_, cue, builder_, style, styles_, line, *lastStyleIndex_);
    // Only tags or blanks: nothing to show, no place to take.
    if (!BuildEventText(event.text, state)) {
        doc_.cues.pop_back();
        return;
    }
    if (event.startMs < lastStartMs_) inStartOrder_ = false;
    lastStartMs_ = event.startMs;
}

}  // namespace subtitles::ssa
