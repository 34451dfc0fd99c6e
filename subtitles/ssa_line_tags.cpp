/*
 * Carries out the tags that place, move, fade, clip, wrap and animate a cue, and those that reset
 * a run's style or turn its text into a drawing. The handlers read their arguments from a Tag and
 * write into the shared event state s_: the cue, its extras, the current run style and the
 * document's lists. Alignment, movement, origin and the complex fade keep the first valid tag,
 * guarded by flags in s_; for wrap style and clip the last one counts. Transform passes the tags
 * inside \t to a second TagApplier whose targets_ is set. A run's animations are one unbroken
 * stretch of doc.animations, so their order matters.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "subtitles/drawing.h"
#include "subtitles/ssa_tag_applier.h"

namespace subtitles::ssa {

void TagApplier::Alignment(const Tag& tag) {
    const std::optional<std::int64_t> v = LeadingInteger(tag.argument);
    // 0 stands for no alignment: \an takes 1 to 9 as it is, the other form goes through
    // NumpadFromLegacy. A tag without a number is passed over silently, while \an12 is told as an
    // issue, and neither uses up the one alignment the event may set.
    const int numpad = !v                   ? 0
                       : tag.id == Id("an") ? (*v >= 1 && *v <= 9 ? static_cast<int>(*v) : 0)
                                            : NumpadFromLegacy(*v);
    if (v && numpad == 0)
        Issue("\\" + std::string(tag.name) + " has no alignment " + Quoted(tag.argument));
    if (numpad != 0 && !s_.aligned) {
        s_.cue.alignment = numpad;
        s_.aligned = true;
    }
}

void TagApplier::Position(const Tag& tag) {
    double v[7];
    if (Numbers(tag, v, Counts({2}))) PositionAt(v);
}

void TagApplier::Move(const Tag& tag) {
    double v[7];
    if (const int count = Numbers(tag, v, Counts({4, 6}))) MoveAt(v, count);
}

void TagApplier::MoveAt(const double* v, int count) {
    if (!s_.positioned) {
        subtitles::Move move{{v[0], v[1]}, {v[2], v[3]}, 0, 0};
        // The times may come in either order: 500,200 moves from 200 to 500. With four numbers
        // both stay 0.
        if (count == 6) {
            move.startMs = static_cast<std::int64_t>(std::min(v[4], v[5]));
            move.endMs = static_cast<std::int64_t>(std::max(v[4], v[5]));
        }
        s_.Extras().move = move;
        // The cue is also given the starting point as its position, and the flag makes a later
        // \move do nothing.
        s_.cue.position = move.from;
        s_.positioned = true;
    }
}

void TagApplier::Origin(const Tag& tag) {
    double v[7];
    if (Numbers(tag, v, Counts({2}))) OriginAt(v);
}

void TagApplier::OriginAt(const double* v) {
    if (!s_.originSet) {
        s_.Extras().origin = Point{v[0], v[1]};
        s_.originSet = true;
    }
}

void TagApplier::Fade(const Tag& tag) {
    double v[7];
    if (Numbers(tag, v, Counts({2}))) FadeAt(v);
}

void TagApplier::ComplexFade(const Tag& tag) {
    double v[7];
    if (Numbers(tag, v, Counts({7})) && !s_.faded) {
        subtitles::ComplexFade fade;
        // The seven numbers are three alphas, held to 0..255, and then four times. The times are
        // sorted, so that they never run backwards whatever order the tag gave.
        for (int i = 0; i < 3; ++i) fade.alpha[i] = static_cast<int>(std::clamp(v[i], 0.0, 255.0));
        for (int i = 0; i < 4; ++i) fade.times[i] = static_cast<std::int64_t>(v[3 + i]);
        std::sort(std::begin(fade.times), std::end(fade.times));
        s_.Extras().fade = fade;
        s_.faded = true;
    }
}

void TagApplier::WrapStyle(const Tag& tag) {
    const std::optional<std::int64_t> v = LeadingInteger(tag.argument);
    if (v && *v >= 0 && *v <= 3) {
        s_.cue.wrapStyle = static_cast<std::int8_t>(*v);
        // AppendEscape reads this copy when it meets \n, so a \q changes only the soft breaks
        // after it, while the cue's own wrapStyle holds for the whole cue.
        s_.wrapStyle = s_.cue.wrapStyle;
    } else if (v) {
        Issue("\\q is not 0, 1, 2 or 3: " + Quoted(tag.argument));
    }
}

void TagApplier::Reset(const Tag& tag) {
    // \r alone: the line's own style; \rName: that style. Either drops the
    // animations so far.
    const std::string_view name = Trim(tag.argument);
    Run() = name.empty() ? s_.eventStyle.run : s_.styles.FindOrDefault(name).run;
    // Has to follow the assignment above, which overwrites the run's animation range along with
    // the rest of its style.
    ResetAnimations(s_);
}

void TagApplier::DrawingScale(const Tag& tag) {
    // Above 0, BuildEventText hands the text that follows to the drawing parser; \p0, or \p
    // without a number, goes back to plain text.
    Run().drawingScale =
        static_cast<int>(std::clamp<std::int64_t>(LeadingInteger(tag.argument).value_or(0), 0, 30));
}

void TagApplier::DrawingBaseline(const Tag& tag) {
    Run().drawingBaselineOffset =
        std::clamp(LeadingNumber(tag.argument).value_or(0), -kMaxCoordinate, kMaxCoordinate);
}

// Bit c of counts means that c numbers are accepted: with bits 4 and 6 set the message says "four
// or six".
void TagApplier::WrongCount(const Tag& tag, std::uint32_t counts) {
    std::string wanted;
    static constexpr const char* kWords[] = {"",     "one",  "two", "three",
                                             "four", "five", "six", "seven"};
    for (int c = 1; c <= 7; ++c) {
        if ((counts >> c) & 1) wanted += (wanted.empty() ? "" : " or ") + std::string(kWords[c]);
    }
    Issue("\\" + std::string(tag.name) + " needs " + wanted + " numbers: " + Quoted(tag.argument));
}

void TagApplier::Clip(const Tag& tag, bool inverse) {
    double v[7];
    const int count = tag.parenthesised ? tag.NumberList(v) : -1;
    if (count == 4) {
        for (double& x : v) x = std::clamp(x, -kMaxCoordinate, kMaxCoordinate);
        // Inside \t the rectangle is only a target to move towards. It goes to the event's own
        // list, not the document's, because a clip belongs to the cue and not to a run; Transform
        // makes the animation from it.
        if (targets_) {
            s_.Rare().clipTargets.push_back({AnimatedProperty::ClipRect, {v[0], v[1], v[2], v[3]}});
            return;
        }
        subtitles::Clip& clip = s_.Extras().clip;
        // Cleared first, so that nothing of an earlier clip, such as a path's command range, stays
        // behind.
        clip = {};
        clip.kind = ClipKind::Rectangle;
        clip.inverse = inverse;
        clip.left = v[0];
        clip.top = v[1];
        clip.right = v[2];
        clip.bottom = v[3];
        return;
    }
    // (drawing) or (scale, drawing). A vector clip inside \t has nothing to move
    // between, so it takes effect at once.
    std::string_view drawing = Trim(tag.argument);
    int scale = 1;
    if (const std::size_t comma = drawing.find(','); comma != std::string_view::npos) {
        std::int64_t s = 1;
        // For "2, m 0 0 l 9 9" the scale is 2 and the drawing starts at "m". When no whole number
        // stands before the comma, the text is left uncut and the scale stays 1.
        if (ParseInteger(Trim(drawing.substr(0, comma)), s)) {
            scale = static_cast<int>(std::clamp<std::int64_t>(s, 1, 30));
            drawing = Trim(drawing.substr(comma + 1));
        }
    }
    // A drawing starts with a command, so a digit or minus here means a number list of the wrong
    // length: "1,2,3" gives scale 1 and leaves "2,3", which is told as an issue.
    const bool letters = !drawing.empty() && !IsDigit(drawing.front()) && drawing.front() != '-';
    if (!tag.parenthesised || !letters) {
        Issue("\\" + std::string(tag.name) +
              " needs 4 numbers or a drawing: " + Quoted(tag.argument));
        return;
    }
    // Taken before ParseDrawing appends to the shared list, so that the difference afterwards is
    // this clip's own count.
    const auto first = static_cast<std::uint32_t>(s_.doc.pathCommands.size());
    if (!ParseDrawing(drawing, scale, s_.doc.pathCommands, s_.doc.pathPoints)) {
        Issue("parts of the \\" + std::string(tag.name) + " drawing were stepped over");
    }
    subtitles::Clip& clip = s_.Extras().clip;
    clip = {};
    clip.kind = ClipKind::Path;
    clip.inverse = inverse;
    clip.firstCommand = first;
    clip.commandCount = static_cast<std::uint32_t>(s_.doc.pathCommands.size() - first);
}

void TagApplier::Karaoke(const Tag& tag, KaraokeKind kind) {
    Syllable(kind, LeadingInteger(tag.argument).value_or(0));
}

// The holds and resets of animated values, beside \t that makes them.

void ResetAnimations(EventState& state) {
    RunStyle& run = state.builder.style();
    // The range starts empty at the end of the list. Animations made earlier stay in the document
    // for the runs that use them.
    run.firstAnimation = static_cast<std::uint32_t>(state.doc.animations.size());
    run.animationCount = 0;
    state.animatedSinceHeld = 0;
    state.heldSomewhere = 0;
}

// Fixes a property at a value from here on, over the \t animations before it, by appending an
// animation that is already finished.
void TagApplier::AddHold(AnimatedProperty property, const double (&value)[4]) {
    const auto p = static_cast<unsigned>(property);
    const std::uint32_t bit = 1u << p;
    Document& doc = s_.doc;
    // Holding 20 and then 30, with no new run and no \t of that property between, leaves one hold
    // of 30. Once a run was added, the old hold may be in its range and must not change.
    if (!(s_.animatedSinceHeld & bit) && s_.heldAtRuns[p] == doc.runs.size()) {
        // No text took the last hold yet: it holds this value instead.
        std::copy(std::begin(value), std::end(value), doc.animationTargets[s_.heldTarget[p]].value);
        return;
    }
    Animation hold;  // from 0 to 0: done at every time of the cue
    hold.firstTarget = static_cast<std::uint32_t>(doc.animationTargets.size());
    hold.targetCount = 1;
    AnimationTarget target{property, {}};
    std::copy(std::begin(value), std::end(value), target.value);
    doc.animationTargets.push_back(target);
    doc.animations.push_back(hold);
    Run().animationCount = static_cast<std::uint32_t>(doc.animations.size() - Run().firstAnimation);
    // Remembers where this hold's target lies and how many runs there were, for the test above; a
    // later \t of the property sets the bit again and so forces a new hold.
    s_.animatedSinceHeld &= ~bit;
    s_.heldSomewhere |= bit;
    s_.heldTarget[p] = hold.firstTarget;
    s_.heldAtRuns[p] = doc.runs.size();
}

void TagApplier::Transform(const Tag& tag) {
    if (targets_) {
        Issue("\\t inside \\t; stepped over");
        return;
    }
    // ([t1,t2,][accel,]tags): the numbers before the first backslash, most
    // often read with the argument already ("0,500," up to "\\").
    const std::string_view arg = tag.argument;
    double v[7];
    std::size_t slash = tag.leadingEnd;
    int count = tag.leadingCount;
    // For "0,500,\fs20" the reading stopped at index 6, right at the backslash, with two numbers,
    // which are used as they are. Anything less clear is read again below.
    if (slash < arg.size() && arg[slash] == '\\' && count <= 3 && (count > 0 || slash == 0)) {
        std::copy(tag.leading, tag.leading + count, v);
    } else {
        slash = arg.find('\\');
        std::string_view numbers = Trim(arg.substr(0, slash));
        if (numbers.ends_with(',')) numbers = Trim(numbers.substr(0, numbers.size() - 1));
        count = numbers.empty() ? 0 : ReadNumberList(numbers, v, 3);
    }
    if (!tag.parenthesised || slash == std::string_view::npos || count < 0) {
        Issue("\\t needs ([t1,t2,][accel,]tags): " + Quoted(arg));
        return;
    }
    Animation animation;
    animation.endMs = s_.durationMs;
    // The acceleration is the last of one or three numbers: "2," gives 2 over the cue's whole
    // duration, "0,500,2," gives 2 from 0 to 500.
    if (count == 1 || count == 3) animation.accel = std::clamp(v[count - 1], 0.0, 100.0);
    if (count >= 2) {
        animation.startMs = static_cast<std::int64_t>(
            std::clamp(v[0], -kMaxCoordinate * 1e3, kMaxCoordinate * 1e3));
        animation.endMs = static_cast<std::int64_t>(
            std::clamp(v[1], -kMaxCoordinate * 1e3, kMaxCoordinate * 1e3));
    }
    std::vector<AnimationTarget>& targets = s_.doc.animationTargets;
    const auto firstTarget = static_cast<std::uint32_t>(targets.size());
    // Sizes are noted instead of pointers, since the lists may move as they grow and the rare
    // parts may not exist until a clip inside makes them.
    const std::size_t clipsBefore = s_.rare ? s_.rare->clipTargets.size() : 0;
    TagApplier inner(s_, &targets);
    inner.Block(arg.substr(slash));
    // Without new targets no animation is added, so a \t whose tags animate nothing leaves the
    // run's range as it was.
    if (targets.size() > firstTarget) {
        animation.firstTarget = firstTarget;
        animation.targetCount = static_cast<std::uint32_t>(targets.size() - firstTarget);
        // Marks the properties as animated, so that the next AddHold for one of them appends after
        // this animation instead of rewriting a hold before it.
        for (std::size_t i = firstTarget; i < targets.size(); ++i)
            s_.animatedSinceHeld |= 1u << static_cast<unsigned>(targets[i].property);
        s_.doc.animations.push_back(animation);
        Run().animationCount =
            static_cast<std::uint32_t>(s_.doc.animations.size() - Run().firstAnimation);
    }
    // One \t can give both a run animation and a clip animation with the same times. The clip's
    // waits in the rare parts, since in doc.animations it would fall inside the run's range;
    // firstTarget counts within clipTargets until KeepClipAnimations shifts it.
    if (s_.rare && s_.rare->clipTargets.size() > clipsBefore) {
        RareEventParts& rare = *s_.rare;
        Animation clip = animation;
        clip.firstTarget = static_cast<std::uint32_t>(clipsBefore);
        clip.targetCount = static_cast<std::uint32_t>(rare.clipTargets.size() - clipsBefore);
        rare.clipAnimations.push_back(clip);
    }
}

}  // namespace subtitles::ssa
