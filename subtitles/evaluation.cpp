/*
 * Works out how one cue looks at one moment. EvaluateCue turns the time into an offset from the
 * cue's start, then fills in position, fade, clip and runs in an output object that callers can
 * reuse. Each run starts as a copy of its style, and its animations are applied on top in stored
 * order, with Progress giving how far each has gone and Towards blending the values. One local
 * flag gathers whether something is changing around this moment and is stored last. The widened
 * text of the runs shares one buffer in the output, which the runs view.
 */
#include "subtitles/evaluation.h"

#include <algorithm>
#include <cmath>

#include "subtitles/utf8_blocks.h"

namespace subtitles {

namespace {

// How far an animation from start to end has gone at t: 0 before, 1 after.
double Progress(std::int64_t t, std::int64_t start, std::int64_t end, double accel = 1) {
    // The order of the two tests also covers an empty or reversed range: with end at or before
    // start, the result jumps from 0 to 1 at start and the division below isn't reached.
    if (t < start) return 0;
    if (t >= end) return 1;
    const double linear = static_cast<double>(t - start) / static_cast<double>(end - start);
    // With accel 2, a quarter of the way in time gives 0.25 squared, 0.0625, so the change starts
    // slowly. The usual accel of 1 skips the power.
    return accel == 1 ? linear : std::pow(linear, accel);
}

// Linear blend: k 0 gives from and k 1 gives to.
double Towards(double from, double to, double k) { return from + (to - from) * k; }

std::uint8_t TowardsByte(std::uint8_t from, double to, double k) {
    // Rounded first and limited before the narrowing cast, so a target outside 0..255 stops at the
    // nearest end instead of wrapping round. From 0 to 255 at k 0.5 is 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::clamp(std::lround(Towards(from, to, k)), 0L, 255L));
}

// Leaves c.a alone, since opacity is animated through properties of its own.
void TowardsColour(Colour& c, const double* rgb, double k) {
    c.r = TowardsByte(c.r, rgb[0], k);
    c.g = TowardsByte(c.g, rgb[1], k);
    c.b = TowardsByte(c.b, rgb[2], k);
}

// True while an animation from start to end is under way at t (t+1 differs).
bool Moving(std::int64_t t, std::int64_t start, std::int64_t end) {
    // Starting one step early catches jumps: with start and end both 500 this is true at 499
    // alone, just before the value changes. From 500 to 700 it holds for 499..699.
    return t + 1 >= start && t < end;
}

// Blends from the run's present value, not from the style's, so animations of the same property
// build on each other and their order matters. Size 20 taken to 40 at k 1, then to 60 at k 0.5,
// ends at 50. Colours use three numbers of the target, the other properties just the first.
void Animate(EvaluatedRun& run, const AnimationTarget& target, double k) {
    const double v = target.value[0];
    switch (target.property) {
        case AnimatedProperty::FontSize:
            run.fontSize = Towards(run.fontSize, v, k);
            break;
        case AnimatedProperty::Primary:
            TowardsColour(run.primary, target.value, k);
            break;
        case AnimatedProperty::Secondary:
            TowardsColour(run.secondary, target.value, k);
            break;
        case AnimatedProperty::Outline:
            TowardsColour(run.outline, target.value, k);
            break;
        case AnimatedProperty::Back:
            TowardsColour(run.back, target.value, k);
            break;
        case AnimatedProperty::PrimaryAlpha:
            run.primary.a = TowardsByte(run.primary.a, v, k);
            break;
        case AnimatedProperty::SecondaryAlpha:
            run.secondary.a = TowardsByte(run.secondary.a, v, k);
            break;
        case AnimatedProperty::OutlineAlpha:
            run.outline.a = TowardsByte(run.outline.a, v, k);
            break;
        case AnimatedProperty::BackAlpha:
            run.back.a = TowardsByte(run.back.a, v, k);
            break;
        case AnimatedProperty::BorderX:
            run.borderX = Towards(run.borderX, v, k);
            break;
        case AnimatedProperty::BorderY:
            run.borderY = Towards(run.borderY, v, k);
            break;
        case AnimatedProperty::ShadowX:
            run.shadowX = Towards(run.shadowX, v, k);
            break;
        case AnimatedProperty::ShadowY:
            run.shadowY = Towards(run.shadowY, v, k);
            break;
        case AnimatedProperty::Be:
            // This value is a whole number, so it moves in steps: from 0 to 3 at k 0.5 is 1.5,
            // stored as 2. A later animation blends from the rounded value.
            run.be = static_cast<int>(std::lround(Towards(run.be, v, k)));
            break;
        case AnimatedProperty::Blur:
            run.blur = Towards(run.blur, v, k);
            break;
        case AnimatedProperty::ScaleX:
            run.scaleX = Towards(run.scaleX, v, k);
            break;
        case AnimatedProperty::ScaleY:
            run.scaleY = Towards(run.scaleY, v, k);
            break;
        case AnimatedProperty::Spacing:
            run.spacing = Towards(run.spacing, v, k);
            break;
        case AnimatedProperty::RotX:
            run.rotX = Towards(run.rotX, v, k);
            break;
        case AnimatedProperty::RotY:
            run.rotY = Towards(run.rotY, v, k);
            break;
        case AnimatedProperty::RotZ:
            run.rotZ = Towards(run.rotZ, v, k);
            break;
        case AnimatedProperty::ShearX:
            run.shearX = Towards(run.shearX, v, k);
            break;
        case AnimatedProperty::ShearY:
            run.shearY = Towards(run.shearY, v, k);
            break;
        case AnimatedProperty::ClipRect:
            break;  // the cue's, not a run's
    }
}

// Gives the run its values before animation. It must come before Animate, which blends from what
// is stored here; run afterwards, it would wipe out the animated values.
void CopyStyle(const Document& document, const RunStyle& style, EvaluatedRun& run) {
    run.fontName = document.FontNameOf(style);
    run.fontSize = style.fontSize;
    run.weight = style.weight;
    run.italic = style.italic;
    run.underline = style.underline;
    run.strikeOut = style.strikeOut;
    run.primary = style.primary;
    run.secondary = style.secondary;
    run.outline = style.outline;
    run.back = style.back;
    run.borderX = style.borderX;
    run.borderY = style.borderY;
    run.shadowX = style.shadowX;
    run.shadowY = style.shadowY;
    run.be = style.be;
    run.blur = style.blur;
    run.scaleX = style.scaleX;
    run.scaleY = style.scaleY;
    run.spacing = style.spacing;
    run.rotX = style.rotX;
    run.rotY = style.rotY;
    run.rotZ = style.rotZ;
    run.shearX = style.shearX;
    run.shearY = style.shearY;
    run.encoding = style.encoding;
    run.drawingScale = style.drawingScale;
    run.drawingBaselineOffset = style.drawingBaselineOffset;
}

// Opacity from \fad or \fade at t (from the cue's start), 0..1.
double FadeAt(const Cue& cue, const CueExtras& extras, std::int64_t t, bool& animated) {
    const std::int64_t length = cue.endMs - cue.startMs;
    // A complex fade replaces the simple fade-in and fade-out completely: the code after this
    // block isn't reached.
    if (extras.fade) {
        const ComplexFade& f = *extras.fade;
        // Holds before times[0]. The tests below go from the latest time back, so a branch that
        // calls Progress has t at or after its own start.
        double alpha = f.alpha[0];
        if (t >= f.times[3]) {
            alpha = f.alpha[2];
        } else if (t >= f.times[2]) {
            alpha = Towards(f.alpha[1], f.alpha[2], Progress(t, f.times[2], f.times[3]));
        } else if (t >= f.times[1]) {
            alpha = f.alpha[1];
        } else if (t >= f.times[0]) {
            alpha = Towards(f.alpha[0], f.alpha[1], Progress(t, f.times[0], f.times[1]));
        }
        animated =
            animated || Moving(t, f.times[0], f.times[1]) || Moving(t, f.times[2], f.times[3]);
        // Alpha runs the other way from opacity: 0 is fully visible and 255 invisible. Fading from
        // 255 to 0 over 0..400, t 100 gives alpha 191.25 and so an opacity of 0.25.
        return (255 - alpha) / 255;
    }
    double factor = 1;
    if (cue.fadeInMs > 0 && t < cue.fadeInMs) {
        factor = std::min(factor, static_cast<double>(t) / static_cast<double>(cue.fadeInMs));
        animated = true;
    }
    // In a short cue the two fades can overlap, and the lower opacity wins. With length 1000,
    // fade-in 400 and fade-out 800, t 300 gives 0.75 from the first and 0.875 from the second, so
    // 0.75.
    if (cue.fadeOutMs > 0 && t > length - cue.fadeOutMs) {
        factor =
            std::min(factor, static_cast<double>(length - t) / static_cast<double>(cue.fadeOutMs));
        animated = true;
    }
    // Matters for a cue that ends before it starts: its negative length would make the fade-out
    // factor negative.
    return std::clamp(factor, 0.0, 1.0);
}

}  // namespace

// The index must be that of an existing cue. The text of the runs points into out.textUnits, so it
// holds until out is evaluated again or that buffer changes.
void EvaluateCue(const Document& document, std::size_t index, std::int64_t ms, EvaluatedCue& out) {
    const Cue& cue = document.cues[index];
    const CueExtras& extras = document.ExtrasOf(cue);
    const std::int64_t length = cue.endMs - cue.startMs;
    // ms may be any time, however far from the cue: the distance from its start
    // is taken where only it, not ms itself, can be out of range.
    const auto span = static_cast<std::uint64_t>(std::max<std::int64_t>(0, length));
    // Times outside the cue are pulled to its ends: for a cue from 1000 to 4000, ms 500 gives 0
    // and ms 9000 gives 3000. The unsigned subtraction stays correct where a signed one could
    // overflow, and the limit by span brings the result back into signed range.
    const std::int64_t t =
        ms <= cue.startMs
            ? 0
            : static_cast<std::int64_t>(std::min(
                  static_cast<std::uint64_t>(ms) - static_cast<std::uint64_t>(cue.startMs), span));
    bool animated = false;

    out.cue = index;
    out.layer = cue.layer;
    out.alignment = cue.alignment;
    out.margins = cue.margins;
    out.stackLevel = cue.stackLevel;
    // A negative wrap style means the cue has none of its own, so the document's applies.
    out.wrapStyle = cue.wrapStyle >= 0 ? cue.wrapStyle : document.wrapStyle;
    out.borderStyle = cue.borderStyle;
    out.origin = extras.origin;
    out.position = cue.position;
    if (extras.move) {
        const Move& move = *extras.move;
        // A move with both times 0 lasts for the whole cue.
        const bool whole = move.startMs == 0 && move.endMs == 0;
        const std::int64_t start = whole ? 0 : move.startMs;
        const std::int64_t end = whole ? length : move.endMs;
        // An empty or reversed range has no in-between: the cue is at move.from before start and
        // at move.to from then on.
        const double k = end > start ? Progress(t, start, end) : (t >= start ? 1 : 0);
        out.position =
            Point{Towards(move.from.x, move.to.x, k), Towards(move.from.y, move.to.y, k)};
        animated = animated || (end > start && Moving(t, start, end));
    }
    // The flag goes in by reference and FadeAt can just switch it on, so what the move found is
    // kept.
    out.fade = FadeAt(cue, extras, t, animated);

    // The clip, with the cue's \t of its rectangle applied in order.
    const Clip& clip = extras.clip;
    // The output may still hold the clip of an earlier cue, path included, so it is reset before
    // being filled.
    out.clip = EvaluatedClip{};
    out.clip.kind = clip.kind;
    out.clip.inverse = clip.inverse;
    // The edges are blended as written and put in order after the last animation. Sorting them
    // earlier could pair an edge with the wrong target value.
    double rect[4] = {clip.left, clip.top, clip.right, clip.bottom};
    for (std::uint32_t a = 0; a < extras.animationCount; ++a) {
        const Animation& animation = document.animations[extras.firstAnimation + a];
        const double k = Progress(t, animation.startMs, animation.endMs, animation.accel);
        animated = animated || Moving(t, animation.startMs, animation.endMs);
        for (std::uint32_t i = 0; i < animation.targetCount; ++i) {
            const AnimationTarget& target = document.animationTargets[animation.firstTarget + i];
            if (target.property != AnimatedProperty::ClipRect) continue;
            if (out.clip.kind == ClipKind::None) {
                // A \t of a clip the line never set starts from the whole picture.
                out.clip.kind = ClipKind::Rectangle;
                rect[0] = rect[1] = 0;
                rect[2] = document.playResX;
                rect[3] = document.playResY;
            }
            for (int c = 0; c < 4; ++c) rect[c] = Towards(rect[c], target.value[c], k);
        }
    }
    // The kind is read from out.clip because an animation may have just turned None into
    // Rectangle. Swapped edges are put right here: left 300 and right 100 become 100 and 300.
    if (out.clip.kind == ClipKind::Rectangle) {
        out.clip.left = std::min(rect[0], rect[2]);
        out.clip.right = std::max(rect[0], rect[2]);
        out.clip.top = std::min(rect[1], rect[3]);
        out.clip.bottom = std::max(rect[1], rect[3]);
    } else if (out.clip.kind == ClipKind::Path) {
        // A path clip keeps its shape: rectangle animations changed just the local rect, which
        // isn't used here.
        out.clip.path = document.PathOf(clip.firstCommand, clip.commandCount);
    }

    out.runs.clear();
    // No UTF-8 sequence gives more UTF-16 units than it has bytes.
    std::size_t bytes = 0;
    for (const Run& run : document.RunsOf(cue)) bytes += run.textLength;
    // The buffer must reach full size before the loop below takes views into it, since growing it
    // later could move the memory and leave the text of earlier runs dangling. It isn't shrunk, so
    // later cues can reuse it.
    if (out.textUnits.size() < bytes) out.textUnits.resize(bytes);
    std::size_t units = 0;
    for (const Run& run : document.RunsOf(cue)) {
        EvaluatedRun& e = out.runs.emplace_back();
        const RunStyle& style = document.StyleOf(run);
        const std::string_view text = document.TextOf(run);
        std::size_t widened = 0;
        // The runs' texts are packed one behind the other: units is where this run begins, and
        // widened comes back as the number of units written. A two-byte "é" takes one unit.
        WidenUtf8(text.data(), text.size(), out.textUnits.data() + units, StopBytes(), widened);
        e.text = std::u16string_view(out.textUnits.data() + units, widened);
        units += widened;
        e.breakBefore = run.breakBefore;
        CopyStyle(document, style, e);
        // The run's animations use the same cue-relative t as the move and the cue's clip. Their
        // ClipRect targets have no effect in Animate.
        for (std::uint32_t a = 0; a < style.animationCount; ++a) {
            const Animation& animation = document.animations[style.firstAnimation + a];
            const double k = Progress(t, animation.startMs, animation.endMs, animation.accel);
            animated = animated || Moving(t, animation.startMs, animation.endMs);
            for (std::uint32_t i = 0; i < animation.targetCount; ++i) {
                Animate(e, document.animationTargets[animation.firstTarget + i], k);
            }
        }
        e.karaoke = KaraokeState{};
        if (run.karaoke != KaraokeKind::None) {
            KaraokeState& k = e.karaoke;
            k.kind = run.karaoke;
            k.startMs = run.karaokeStartMs;
            k.durationMs = run.karaokeDurationMs;
            const std::int64_t end = k.startMs + k.durationMs;
            // A sweep fills gradually: starting at 500 and lasting 400, it is at 0.25 when t is
            // 600. Without a duration it fills at once at its start.
            if (k.kind == KaraokeKind::Sweep) {
                k.fill = k.durationMs > 0 ? Progress(t, k.startMs, end) : (t >= k.startMs ? 1 : 0);
                animated = animated || (k.durationMs > 0 && Moving(t, k.startMs, end));
            } else {
                k.fill = t >= k.startMs ? 1 : 0;
                // The other kinds switch in one step, so the one moment that counts as animated is
                // the millisecond before the switch.
                animated = animated || t + 1 == k.startMs;
            }
        }
        // A drawing scale above 0 marks the run as a drawing. Other runs get an empty path.
        e.drawing = style.drawingScale > 0 ? document.PathOf(run.firstCommand, run.commandCount)
                                           : PathView{};
    }
    // Stored last, once the move, fade, clip, run animations and karaoke have all had their chance
    // to set it.
    out.animated = animated;
}

}  // namespace subtitles
