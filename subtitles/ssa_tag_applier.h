// How override tags apply, shared by the files that hold them: the style tags
// (ssa_tags.cpp) and the line, karaoke, drawing and \t tags (ssa_line_tags.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/inlining.h"
#include "subtitles/ssa_tags.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"

namespace subtitles::ssa {

// Bounds of override values; beyond them a value is clamped with an issue.
inline constexpr double kMaxFontSize = 10000;
inline constexpr double kMaxBorder = 1000;
inline constexpr double kMaxScalePercent = 10000;
inline constexpr double kMaxSpacing = 10000;
inline constexpr double kMaxAngle = 1e6;
inline constexpr double kMaxShear = 100;
inline constexpr double kMaxCoordinate = 1e6;
inline constexpr std::int64_t kMaxKaraokeCs = 100000000;

// The counts of numbers a list may have, as TagApplier::Numbers takes them.
consteval std::uint32_t Counts(std::initializer_list<int> counts) {
    std::uint32_t bits = 0;
    for (const int c : counts) bits |= 1u << c;
    return bits;
}

// One override tag's name and its argument: up to the next backslash, or a
// parenthesised list (which may hold backslashes, as in \t).
// Longer names first where one is a prefix of another, and otherwise the
// commoner first among those sharing two bytes (each candidate costs a compare).
inline constexpr std::string_view kTagNames[] = {
    "alpha", "an",    "a",   "be",   "bord", "blur", "b",  "clip",  "c",     "fscx",  "fade",
    "fad",   "fscy",  "frz", "fry",  "frx",  "fsp",  "fs", "fr",    "fax",   "fay",   "fn",
    "fe",    "iclip", "i",   "kf",   "ko",   "k",    "K",  "move",  "org",   "pos",   "pbo",
    "p",     "q",     "r",   "shad", "s",    "t",    "u",  "xbord", "xshad", "ybord", "yshad",
    "1c",    "1a",    "2c",  "2a",   "3c",   "3a",   "4c", "4a",
};

// A known tag's id, found when compiling, so dispatch compares numbers.
consteval int Id(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kTagNames)); ++i) {
        if (kTagNames[i] == name) return i;
    }
    throw "not a known tag";
}

struct Tag {
    std::string_view name;
    std::string_view argument;  // without the parentheses
    bool parenthesised = false;
    int id = -1;  // index into kTagNames; -1 for a tag unknown there
    // A parenthesised argument's leading short whole numbers, read while its
    // end was sought (nearly every list is only those): how many, and where in
    // the argument they stop, after the last or after a comma that follows it.
    int leadingCount = 0;
    std::size_t leadingEnd = 0;
    bool leadingComma = false;
    double leading[7];  // set only up to leadingCount

    // The argument as ReadNumberList reads it: how many numbers into values,
    // or -1. Without a look at the text again when the leading numbers are all.
    int NumberList(double* values) const {
        if (leadingCount > 0 && leadingEnd == argument.size() && !leadingComma) {
            std::copy(leading, leading + leadingCount, values);
            return leadingCount;
        }
        return ReadNumberList(argument, values, 7);
    }
};

// What a number tag sets: its property, its field of the style, its bounds, and
// the factor from the tag's unit to the field's.
struct NumberField {
    AnimatedProperty property;
    double RunStyle::*field;
    double low;
    double high;
    double scale = 1;
};

// Applies tags either to the state (targets null) or, inside \t, as the targets
// of an animation.
class TagApplier {
  public:
    TagApplier(EventState& state, std::vector<AnimationTarget>* targets)
        : s_(state), targets_(targets) {}

    // Applies each tag of the block in turn.
    void Block(std::string_view block);

  private:
    // Reads the tag whose name (if known) starts at block[pos] the general way
    // and applies it; where it ends. Out of the block's loop, whose quick ways
    // have the registers to themselves.
    SUBTITLES_NOINLINE std::size_t GeneralTag(std::string_view block, std::size_t pos, int id,
                                              std::size_t nameSize);
    void Issue(const std::string& message) { AddIssue(s_.doc, s_.line, message); }

    // The tag's number within [low, high]; nullopt (and the fallback used by the
    // caller) without one. Clamps with an issue.
    std::optional<double> Number(const Tag& tag, double low, double high) {
        const std::optional<double> v = LeadingNumber(tag.argument);
        if (!v) return std::nullopt;
        const double clamped = std::clamp(*v, low, high);
        if (clamped != *v) OutOfRange(tag);
        return clamped;
    }
    void OutOfRange(const Tag& tag) {
        Issue("\\" + std::string(tag.name) + " value " + Quoted(Trim(tag.argument)) +
              " is out of range; clamped");
    }

    void Set(AnimatedProperty property, double& field, double value) {
        if (targets_) {
            targets_->push_back({property, {value, 0, 0, 0}});
        } else {
            field = value;
            Hold(property, {value, 0, 0, 0});
        }
    }
    // A number tag: without a number, the style's value.
    void NumberTag(const Tag& tag, const NumberField& f) {
        double& field = Run().*f.field;
        const std::optional<double> v = Number(tag, f.low, f.high);
        Set(f.property, field, v ? *v * f.scale : s_.eventStyle.run.*f.field);
    }
    // \bord and \shad: both sides.
    void NumberPair(const Tag& tag, const NumberField& x, double RunStyle::*y,
                    AnimatedProperty yProperty) {
        RunStyle& run = Run();
        const std::optional<double> v = Number(tag, x.low, x.high);
        Set(x.property, run.*x.field, v.value_or(s_.eventStyle.run.*x.field));
        Set(yProperty, run.*y, v.value_or(s_.eventStyle.run.*y));
    }
    void FontSize(const Tag& tag);
    void Be(const Tag& tag);
    // The colour and alpha tags, given their value (nullopt: the style's).
    void ColourTag(std::optional<std::uint32_t> v, AnimatedProperty property,
                   Colour RunStyle::*member) {
        Colour& field = Run().*member;
        Colour c = s_.eventStyle.run.*member;
        if (v) c = ColourOf(*v);
        if (targets_) {
            targets_->push_back({property, {double(c.r), double(c.g), double(c.b), 0}});
        } else {
            field = Colour{c.r, c.g, c.b, field.a};
            Hold(property, {double(c.r), double(c.g), double(c.b), 0});
        }
    }
    void Alphas(std::optional<std::uint32_t> v);
    void OneAlpha(std::optional<std::uint32_t> v, AnimatedProperty property,
                  Colour RunStyle::*member) {
        Colour& field = Run().*member;
        AlphaTag(v, property, field, s_.eventStyle.run.*member);
    }
    // A colour or alpha tag by id: out of the block's loop, which it would slow.
    SUBTITLES_NOINLINE void ColourById(int id, std::uint32_t value);
    // value: the tag's, read once for the four alphas of \alpha.
    void AlphaTag(std::optional<std::uint32_t> v, AnimatedProperty property, Colour& field,
                  const Colour& style) {
        const std::uint8_t opacity = v ? static_cast<std::uint8_t>(255 - (*v & 0xFF)) : style.a;
        if (targets_) {
            targets_->push_back({property, {double(opacity), 0, 0, 0}});
        } else {
            field.a = opacity;
            Hold(property, {double(opacity), 0, 0, 0});
        }
    }
    bool Flag(const Tag& tag, bool styleValue) {
        const std::optional<std::int64_t> v = LeadingInteger(tag.argument);
        return v ? Truthy(*v) : styleValue;
    }
    // Tags that cannot move over time are stepped over inside \t (the test
    // inline, the message apart: most tags are outside any \t).
    bool Static(const Tag& tag) {
        if (!targets_) return true;
        NotAnimated(tag);
        return false;
    }
    void NotAnimated(const Tag& tag) {
        Issue("\\" + std::string(tag.name) + " cannot be animated; stepped over inside \\t");
    }
    // The numbers of a parenthesised tag, when there are as many as one of the
    // counts allowed (a bit per count: a set, not a list to search per tag);
    // else an issue and 0.
    int Numbers(const Tag& tag, double* values, std::uint32_t counts) {
        const int n = tag.parenthesised ? tag.NumberList(values) : -1;
        if (n < 0 || !((counts >> n) & 1)) {
            WrongCount(tag, counts);
            return 0;
        }
        for (int i = 0; i < n; ++i)
            values[i] = std::clamp(values[i], -kMaxCoordinate, kMaxCoordinate);
        return n;
    }
    void WrongCount(const Tag& tag, std::uint32_t counts);

    // After a static tag set `property` to `value`: holds it against the \t
    // before (see EventState). Most values have no \t: only a hold is a call.
    void Hold(AnimatedProperty property, const double (&value)[4]) {
        const std::uint32_t bit = 1u << static_cast<unsigned>(property);
        if ((s_.animatedSinceHeld | s_.heldSomewhere) & bit) AddHold(property, value);
    }
    void AddHold(AnimatedProperty property, const double (&value)[4]);
    // What each tag does, by id + 1 (0: a tag unknown in kTagNames). A call of
    // its own per tag, so that no tag pays for the registers of all the others.
    using Handler = void (*)(TagApplier&, const Tag&);
    using HandlerTable = std::array<Handler, std::size(kTagNames) + 1>;
    static constexpr HandlerTable Handlers();
    static const HandlerTable kHandlers;
    // \b, \i, \u, \s, \fn, \fe and unknown tags.
    void StaticTag(const Tag& tag);
    // The line tags: \an or \a, \pos, \move, \org, \fad, \fade, \q, \r;
    // then the drawing's \p and \pbo.
    void Alignment(const Tag& tag);
    void Position(const Tag& tag);
    void Move(const Tag& tag);
    void Origin(const Tag& tag);
    void Fade(const Tag& tag);
    // What they do with their numbers, read and clamped.
    // Inline: \pos and \fad are the commonest lists.
    void PositionAt(const double* v) {
        if (!s_.positioned) {
            s_.cue.position = Point{v[0], v[1]};
            s_.positioned = true;
        }
    }
    void MoveAt(const double* v, int count);
    void OriginAt(const double* v);
    void FadeAt(const double* v) {
        if (!s_.faded) {
            const double longest = static_cast<double>(s_.durationMs);
            s_.cue.fadeInMs = static_cast<std::int64_t>(std::clamp(v[0], 0.0, longest));
            s_.cue.fadeOutMs = static_cast<std::int64_t>(std::clamp(v[1], 0.0, longest));
            s_.faded = true;
        }
    }
    void ComplexFade(const Tag& tag);
    void WrapStyle(const Tag& tag);
    void Reset(const Tag& tag);
    void DrawingScale(const Tag& tag);
    void DrawingBaseline(const Tag& tag);
    void Clip(const Tag& tag, bool inverse);
    void Karaoke(const Tag& tag, KaraokeKind kind);
    // Inline: \k is the commonest tag of all.
    void Syllable(KaraokeKind kind, std::int64_t centiseconds) {
        const std::int64_t cs = std::clamp<std::int64_t>(centiseconds, 0, kMaxKaraokeCs);
        const std::int64_t start = std::min<std::int64_t>(s_.karaokeMs, INT32_MAX);
        const std::int64_t duration = std::min<std::int64_t>(cs * 10, INT32_MAX - start);
        s_.builder.StartSyllable(kind, static_cast<std::int32_t>(start),
                                 static_cast<std::int32_t>(duration));
        s_.karaokeMs = start + duration;
        s_.syllables = true;
    }
    void Transform(const Tag& tag);

    // The style of the text that follows, asked for only by the tags that change
    // it, so that the builder knows the others leave it as it was.
    RunStyle& Run() { return s_.builder.style(); }

    EventState& s_;
    std::vector<AnimationTarget>* targets_;
};

}  // namespace subtitles::ssa
