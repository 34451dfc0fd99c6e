#include "subtitles/ssa_event.h"

#include <bit>
#include <cstdint>

#include "subtitles/drawing.h"
#include "subtitles/text_scan.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

namespace subtitles::ssa {

namespace {

// A backslash and the byte after it: a hard or soft break, a hard space, or
// else both bytes as they are.
void AppendEscape(char next, EventState& state) {
    CueBuilder& builder = state.builder;
    if (next == 'N') {
        builder.BreakLine();
    } else if (next == 'n') {
        // A soft break breaks only where the renderer does not wrap by itself.
        if (state.wrapStyle == 2) {
            builder.BreakLine();
        } else {
            builder.Append(" ");
        }
    } else if (next == 'h') {
        builder.AppendChar(0xA0);
    } else {
        const char both[] = {'\\', next};
        builder.Append(std::string_view(both, 2));
    }
}

void AppendText(std::string_view text, EventState& state) {
    CueBuilder& builder = state.builder;
    if (builder.currentStyle().drawingScale > 0) {
        // Drawing commands, not text.
        if (Trim(text).empty()) return;
        Document& doc = state.doc;
        const auto first = static_cast<std::uint32_t>(doc.pathCommands.size());
        if (!ParseDrawing(text, builder.currentStyle().drawingScale, doc.pathCommands,
                          doc.pathPoints)) {
            AddIssue(doc, state.line, "parts of a drawing were stepped over");
        }
        const auto count = static_cast<std::uint32_t>(doc.pathCommands.size() - first);
        if (count > 0) builder.AppendDrawing(first, count);
        return;
    }
    while (!text.empty()) {
        const std::size_t slash = text.find('\\');
        if (slash == std::string_view::npos || slash + 1 == text.size()) {
            builder.Append(text);
            return;
        }
        builder.Append(text.substr(0, slash));
        AppendEscape(text[slash + 1], state);
        text.remove_prefix(slash + 2);
    }
}

// Plain text up to the next block or escape, in one pass.
constexpr StopBytes kTextStops("{\\");

// Where the block opened at text[0] closes, or npos; `before` bytes of the
// event's text come before text. Blocks are short ("{\k23}"): sixteen bytes
// at a time over their first 64, and a last sixteen that may reach back into
// the bytes before, cost less than the call of memchr that takes the rest.
std::size_t BlockEnd(std::string_view text, std::size_t before) {
    std::size_t from = 1;
#if SUBTITLES_SSE2
    const __m128i close = _mm_set1_epi8('}');
    const auto closes = [&](const char* at) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, close)));
    };
    for (; from < 64 && text.size() - from >= 16; from += 16) {
        if (const unsigned found = closes(text.data() + from))
            return from + static_cast<std::size_t>(std::countr_zero(found));
    }
    const std::size_t left = text.size() - from;
    if (left < 16 && before + text.size() >= 16) {
        // Bit i: the byte at text.size() - 16 + i; those before `from` are out.
        const unsigned found = closes(text.data() + text.size() - 16) >> (16 - left);
        return found != 0 ? from + static_cast<std::size_t>(std::countr_zero(found))
                          : std::string_view::npos;
    }
#endif
    return text.find('}', from);
}

// Text in a drawing is read up to the next block as one drawing.
void DrawingUpToBlock(std::string_view& text, EventState& state) {
    const std::size_t open = text.find('{');
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 1);
    // An unclosed brace belongs to the text: better shown than lost.
    const std::size_t cut = close == std::string_view::npos ? text.size() : open;
    AppendText(text.substr(0, cut), state);
    text.remove_prefix(cut);
}

// Whether the tags set any of the cue's extras (a field they come to set
// belongs here too): an event may have made them without setting one.
bool SaysExtras(const CueExtras& e) {
    return e.move || e.origin || e.fade || e.clip.kind != ClipKind::None || e.animationCount > 0;
}

// The event's \t of its clip, moved into the document as the cue's own.
void KeepClipAnimations(Document& doc, RareEventParts& rare) {
    CueExtras& extras = rare.extras;
    extras.firstAnimation = static_cast<std::uint32_t>(doc.animations.size());
    extras.animationCount = static_cast<std::uint32_t>(rare.clipAnimations.size());
    const auto targetBase = static_cast<std::uint32_t>(doc.animationTargets.size());
    doc.animationTargets.insert(doc.animationTargets.end(), rare.clipTargets.begin(),
                                rare.clipTargets.end());
    for (Animation animation : rare.clipAnimations) {
        animation.firstTarget += targetBase;
        doc.animations.push_back(animation);
    }
}

// Moves the event's clip animations into the document and marks the cue
// animated when anything in it changes with time.
void FinishEvent(EventState& state, std::size_t animationsBefore) {
    Document& doc = state.doc;
    Cue& cue = state.cue;
    bool animated = false;
    if (state.rare) {
        RareEventParts& rare = *state.rare;
        if (!rare.clipAnimations.empty()) KeepClipAnimations(doc, rare);
        const CueExtras& extras = rare.extras;
        animated = extras.move.has_value() || extras.fade.has_value() || extras.animationCount > 0;
        if (SaysExtras(extras)) {
            cue.extras = static_cast<std::uint32_t>(doc.cueExtras.size());
            doc.cueExtras.push_back(extras);
        }
    }
    // A run's style has animations only through a \t of this event, which
    // added them to the document, and a run is karaoke only after a syllable
    // started in it: without either, no run need be looked at.
    const bool addedAnimations = doc.animations.size() > animationsBefore;
    if (!animated && (addedAnimations || state.syllables)) {
        for (const Run& run : doc.RunsOf(cue)) {
            animated = run.karaoke != KaraokeKind::None ||
                       (addedAnimations && doc.StyleOf(run).animationCount > 0);
            if (animated) break;
        }
    }
    cue.animated = animated;
}

}  // namespace

bool BuildEventText(std::string_view text, EventState& state) {
    CueBuilder& builder = state.builder;
    const char* const start = text.data();
    const std::size_t animationsBefore = state.doc.animations.size();
    // Each pass takes one piece by its first byte, so that a block or escape
    // right at the start (as most events begin) costs no search for text.
    while (!text.empty()) {
        if (text.front() == '{') {
            const std::size_t close = BlockEnd(text, static_cast<std::size_t>(text.data() - start));
            if (close == std::string_view::npos) {
                AppendText(text, state);
                break;
            }
            // close >= 1, so the view needs no substr check.
            ApplyOverrideBlock(std::string_view(text.data() + 1, close - 1), state);
            text.remove_prefix(close + 1);
        } else if (builder.currentStyle().drawingScale > 0) {
            DrawingUpToBlock(text, state);
        } else if (text.front() == '\\') {
            // An escape; a backslash before a block, or last, is text of its own.
            if (text.size() > 1 && text[1] != '{') {
                AppendEscape(text[1], state);
                text.remove_prefix(2);
            } else {
                builder.Append(text.substr(0, 1));
                text.remove_prefix(1);
            }
        } else {
            // Plain text: at least its first byte, since that is no stop.
            text.remove_prefix(builder.AppendUntil(text, kTextStops));
        }
    }
    if (state.builder.Empty()) {
        state.builder.Discard();
        return false;
    }
    state.builder.Finish(state.cue);
    FinishEvent(state, animationsBefore);
    return true;
}

}  // namespace subtitles::ssa
