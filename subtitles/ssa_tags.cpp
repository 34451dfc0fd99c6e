#include "subtitles/ssa_tags.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "subtitles/drawing.h"
#include "subtitles/evaluation.h"
#include "subtitles/ssa_tag_applier.h"
#include "subtitles/ssa_tag_reader.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"
#include "subtitles/utf8_blocks.h"

namespace subtitles::ssa {

namespace {

using P = AnimatedProperty;

// The tags that set a number of the style, \bord and \shad both sides of a
// pair: the quick way and the general one take their fields from here.
struct NumberTagField {
    std::string_view name;
    NumberField field;
    double RunStyle::*second = nullptr;  // the pair's other side
    AnimatedProperty secondProperty = P::FontSize;
};

constexpr NumberField kBorderX{P::BorderX, &RunStyle::borderX, 0, kMaxBorder};
constexpr NumberField kShadowX{P::ShadowX, &RunStyle::shadowX, 0, kMaxBorder};
constexpr NumberField kRotZ{P::RotZ, &RunStyle::rotZ, -kMaxAngle, kMaxAngle};

constexpr NumberTagField kNumberTags[] = {
    {"bord", kBorderX, &RunStyle::borderY, P::BorderY},
    {"xbord", kBorderX},
    {"ybord", {P::BorderY, &RunStyle::borderY, 0, kMaxBorder}},
    {"shad", kShadowX, &RunStyle::shadowY, P::ShadowY},
    {"xshad", {P::ShadowX, &RunStyle::shadowX, -kMaxBorder, kMaxBorder}},
    {"yshad", {P::ShadowY, &RunStyle::shadowY, -kMaxBorder, kMaxBorder}},
    {"blur", {P::Blur, &RunStyle::blur, 0, kMaxBlur}},
    {"fscx", {P::ScaleX, &RunStyle::scaleX, 0, kMaxScalePercent, 0.01}},
    {"fscy", {P::ScaleY, &RunStyle::scaleY, 0, kMaxScalePercent, 0.01}},
    {"fsp", {P::Spacing, &RunStyle::spacing, -kMaxSpacing, kMaxSpacing}},
    {"frx", {P::RotX, &RunStyle::rotX, -kMaxAngle, kMaxAngle}},
    {"fry", {P::RotY, &RunStyle::rotY, -kMaxAngle, kMaxAngle}},
    {"frz", kRotZ},
    {"fr", kRotZ},
    {"fax", {P::ShearX, &RunStyle::shearX, -kMaxShear, kMaxShear}},
    {"fay", {P::ShearY, &RunStyle::shearY, -kMaxShear, kMaxShear}},
};

// A tag's row in kNumberTags by its id, or nullptr.
constexpr std::array<const NumberTagField*, std::size(kTagNames)> kNumberTagOf = [] {
    std::array<const NumberTagField*, std::size(kTagNames)> rows{};
    for (const NumberTagField& row : kNumberTags) {
        rows[static_cast<std::size_t>(IdOf(row.name))] = &row;
    }
    return rows;
}();

}  // namespace

namespace {

// How QuickTag reads a tag: not at all, a whole number, or a list of them.
enum class QuickShape : std::uint8_t { None, Whole, List, Colour };

// By id + 1, so that a name unknown there (id -1) is None too.
using QuickShapes = std::array<QuickShape, std::size(kTagNames) + 1>;

// insideT: only the tags that \t can move, and no list, which none of them takes.
constexpr QuickShapes MakeQuickShapes(bool insideT) {
    QuickShapes shapes{};
    const auto set = [&](std::string_view name, QuickShape shape) {
        shapes[static_cast<std::size_t>(IdOf(name)) + 1] = shape;
    };
    for (const std::string_view name :
         {"be", "fs", "bord", "xbord", "ybord", "shad", "xshad", "yshad", "blur", "fscx", "fscy",
          "fsp", "frx", "fry", "frz", "fr", "fax", "fay"})
        set(name, QuickShape::Whole);
    for (const std::string_view name :
         {"c", "1c", "2c", "3c", "4c", "alpha", "1a", "2a", "3a", "4a"})
        set(name, QuickShape::Colour);
    if (insideT) return shapes;
    for (const std::string_view name : {"k", "K", "kf", "ko", "i", "u", "s", "b", "an", "p"})
        set(name, QuickShape::Whole);
    for (const std::string_view name : {"pos", "move", "org", "fad"}) set(name, QuickShape::List);
    return shapes;
}

constexpr QuickShapes kQuickShapes = MakeQuickShapes(false);
constexpr QuickShapes kQuickShapesInsideT = MakeQuickShapes(true);

}  // namespace

void TagApplier::Block(std::string_view block) {
    // The commonest tags as nearly every script writes them are applied at
    // once, just after their names: a plain whole number up to the next tag
    // ("\k23", "\fscx120") or a parenthesised list of them ("\pos(960,690)")
    // that is all they need, and "&H" colours and alphas. Inside \t only the
    // tags it can move are. Anything else (a problem to report included) goes
    // the general way. Lambdas, so that they are
    // compiled into the loop: a call per tag costs as much as the tag.
    const std::size_t size = block.size();
    // The number alone, read as LeadingNumber and LeadingInteger read it.
    const auto quickWhole = [this](int id, bool negative, std::uint64_t digits) -> bool {
        const auto integer =
            negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
        // As ReadShortInteger makes it ("-0" is negative zero).
        const auto whole = static_cast<double>(static_cast<std::int64_t>(digits));
        const double number = negative ? -whole : whole;
        switch (id) {
            case Id("k"):
                Syllable(KaraokeKind::Switch, integer);
                return true;
            case Id("K"):
            case Id("kf"):
                Syllable(KaraokeKind::Sweep, integer);
                return true;
            case Id("ko"):
                Syllable(KaraokeKind::Outline, integer);
                return true;
            case Id("i"):
                Run().italic = Truthy(integer);
                return true;
            case Id("u"):
                Run().underline = Truthy(integer);
                return true;
            case Id("s"):
                Run().strikeOut = Truthy(integer);
                return true;
            case Id("b"):
                Run().weight = integer >= 100 && integer <= 1000 ? static_cast<int>(integer)
                               : integer == 1 || integer == -1   ? 700
                                                                 : 400;
                return true;
            case Id("p"):
                Run().drawingScale = static_cast<int>(std::clamp<std::int64_t>(integer, 0, 30));
                return true;
            case Id("an"):
                if (integer < 1 || integer > 9) return false;
                if (!s_.aligned) {
                    s_.cue.alignment = static_cast<int>(integer);
                    s_.aligned = true;
                }
                return true;
            case Id("be"): {
                if (!(number >= 0 && number <= kMaxBe)) return false;
                // Be's general way rounds the value it sets; a whole one is itself
                // (and "-0" is 0). Inside \t the style's value stays as it was.
                double be = Run().be;
                Set(P::Be, be, number);
                if (targets_ == nullptr) Run().be = static_cast<int>(integer);
                return true;
            }
            case Id("fs"):
                if (!(number > 0 && number <= kMaxFontSize)) return false;
                Set(P::FontSize, Run().fontSize, number);
                return true;
            default: {
                const NumberTagField* row = kNumberTagOf[static_cast<std::size_t>(id)];
                if (row == nullptr) return false;
                const NumberField& f = row->field;
                // A number out of a tag's range takes the general way, which reports it.
                if (!(number >= f.low && number <= f.high)) return false;
                RunStyle& run = Run();
                Set(f.property, run.*f.field, number * f.scale);
                if (row->second != nullptr) Set(row->secondProperty, run.*row->second, number);
                return true;
            }
        }
    };
    // The numbers as Numbers gives them (clamped), in a count it allows.
    const auto quickList = [this](int id, const double* v, int count) -> bool {
        switch (id) {
            case Id("pos"):
                if (count != 2) return false;
                PositionAt(v);
                return true;
            case Id("org"):
                if (count != 2) return false;
                OriginAt(v);
                return true;
            case Id("fad"):
                if (count != 2) return false;
                FadeAt(v);
                return true;
            case Id("move"):
                if (count != 4 && count != 6) return false;
                MoveAt(v, count);
                return true;
            default:
                return false;
        }
    };
    // False (nothing done) for a tag the general reader must take.
    const auto quickTag = [&](std::size_t& pos, QuickShape shape, int id, std::size_t at) -> bool {
        switch (shape) {
            case QuickShape::None:
                return false;
            case QuickShape::Whole: {
                // Up to nine digits, maybe after '-', and then the next tag or the
                // end: the argument is that number alone, which both LeadingNumber
                // and LeadingInteger read as it is.
                const char* p = block.data() + at;
                const char* const end = block.data() + size;
                const bool negative = p != end && *p == '-';
                if (negative) ++p;
                const char* const first = p;
                // A tenth digit stops the loop too, and is not the backslash below.
                const char* const limit = end - p > 9 ? p + 9 : end;
                std::uint64_t digits = 0;
                for (; p != limit; ++p) {
                    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
                    if (digit > 9) break;
                    digits = digits * 10 + digit;
                }
                if (p == first || (p != end && *p != '\\')) return false;
                if (!quickWhole(id, negative, digits)) return false;
                pos = static_cast<std::size_t>(p - block.data());
                return true;
            }
            case QuickShape::List: {
                // '(' right after the name, short whole numbers and commas, ')'.
                if (at >= size || block[at] != '(') return false;
                double v[7];
                int count = 0;
                std::size_t end = at + 1;
                bool comma = false;  // a comma last: "1,2,)" is not a list of two
                for (std::size_t start = end;
                     count < 7 && ReadShortIntegerAtOnce(block, end, v[count]); start = end) {
                    // Clamped as Numbers clamps them, without a report; below
                    // seven bytes a number is within the bounds.
                    if (end - start >= 7)
                        v[count] = std::clamp(v[count], -kMaxCoordinate, kMaxCoordinate);
                    ++count;
                    comma = end < size && block[end] == ',';
                    if (!comma) break;
                    ++end;
                }
                if (count == 0 || comma || end >= size || block[end] != ')') return false;
                if (!quickList(id, v, count)) return false;
                pos = end + 1;
                return true;
            }
            case QuickShape::Colour: {
                // "&H", hex digits and whatever else up to the next tag, which
                // ReadColourValue steps over as well; no value raises an issue.
                const char* p = block.data() + at;
                const char* const end = block.data() + size;
                if (end - p < 3 || p[0] != '&' || (p[1] | 0x20) != 'h') return false;
                std::uint32_t value = 0;
                const char* const digits = ReadHexDigits(p + 2, end, value);
                if (digits == p + 2) return false;
                p = digits;
                while (p != end && *p != '\\') ++p;
                ColourById(id, value);
                pos = static_cast<std::size_t>(p - block.data());
                return true;
            }
        }
        return false;
    };

    // Chosen once: inside \t only the tags it can move take the quick way.
    const QuickShapes& shapes = targets_ == nullptr ? kQuickShapes : kQuickShapesInsideT;
    std::size_t pos = 0;
    while (pos < size) {
        if (block[pos] != '\\') {
            ++pos;  // comments and stray text inside a block are not shown
            continue;
        }
        ++pos;
        const Name name = KnownName(block, pos);
        if (quickTag(pos, shapes[static_cast<std::size_t>(name.id + 1)], name.id, pos + name.size))
            continue;
        pos = GeneralTag(block, pos, name.id, name.size);
    }
}

std::size_t TagApplier::GeneralTag(std::string_view block, std::size_t pos, int id,
                                   std::size_t nameSize) {
    const Tag tag = ReadTag(block, pos, Name{id, nameSize});
    kHandlers[tag.id + 1](*this, tag);
    return pos;
}

constexpr TagApplier::HandlerTable TagApplier::Handlers() {
    HandlerTable h{};
    const auto at = [&](std::string_view name) -> Handler& {
        return h[static_cast<std::size_t>(IdOf(name)) + 1];
    };
    // Inside \t these move over time; the static tags further down do not.
    at("fs") = [](TagApplier& a, const Tag& t) { a.FontSize(t); };
    at("be") = [](TagApplier& a, const Tag& t) { a.Be(t); };
    for (const NumberTagField& row : kNumberTags) {
        at(row.name) = [](TagApplier& a, const Tag& t) {
            const NumberTagField& n = *kNumberTagOf[static_cast<std::size_t>(t.id)];
            if (n.second != nullptr) {
                a.NumberPair(t, n.field, n.second, n.secondProperty);
            } else {
                a.NumberTag(t, n.field);
            }
        };
    }
    at("c") = at("1c") = [](TagApplier& a, const Tag& t) {
        a.ColourTag(ReadColourValue(t.argument), P::Primary, &RunStyle::primary);
    };
    at("2c") = [](TagApplier& a, const Tag& t) {
        a.ColourTag(ReadColourValue(t.argument), P::Secondary, &RunStyle::secondary);
    };
    at("3c") = [](TagApplier& a, const Tag& t) {
        a.ColourTag(ReadColourValue(t.argument), P::Outline, &RunStyle::outline);
    };
    at("4c") = [](TagApplier& a, const Tag& t) {
        a.ColourTag(ReadColourValue(t.argument), P::Back, &RunStyle::back);
    };
    at("alpha") = [](TagApplier& a, const Tag& t) { a.Alphas(ReadColourValue(t.argument)); };
    at("1a") = [](TagApplier& a, const Tag& t) {
        a.OneAlpha(ReadColourValue(t.argument), P::PrimaryAlpha, &RunStyle::primary);
    };
    at("2a") = [](TagApplier& a, const Tag& t) {
        a.OneAlpha(ReadColourValue(t.argument), P::SecondaryAlpha, &RunStyle::secondary);
    };
    at("3a") = [](TagApplier& a, const Tag& t) {
        a.OneAlpha(ReadColourValue(t.argument), P::OutlineAlpha, &RunStyle::outline);
    };
    at("4a") = [](TagApplier& a, const Tag& t) {
        a.OneAlpha(ReadColourValue(t.argument), P::BackAlpha, &RunStyle::back);
    };
    at("clip") = [](TagApplier& a, const Tag& t) { a.Clip(t, false); };
    at("iclip") = [](TagApplier& a, const Tag& t) { a.Clip(t, true); };
    at("t") = [](TagApplier& a, const Tag& t) { a.Transform(t); };
    // The line tags.
    at("an") = at("a") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Alignment(t);
    };
    at("pos") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Position(t);
    };
    at("move") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Move(t);
    };
    at("org") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Origin(t);
    };
    at("fad") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Fade(t);
    };
    at("fade") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.ComplexFade(t);
    };
    at("q") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.WrapStyle(t);
    };
    at("r") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Reset(t);
    };
    at("k") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Karaoke(t, KaraokeKind::Switch);
    };
    at("K") = at("kf") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Karaoke(t, KaraokeKind::Sweep);
    };
    at("ko") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.Karaoke(t, KaraokeKind::Outline);
    };
    at("p") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.DrawingScale(t);
    };
    at("pbo") = [](TagApplier& a, const Tag& t) {
        if (a.Static(t)) a.DrawingBaseline(t);
    };
    // The style's static tags, and those unknown.
    for (Handler& handler : h) {
        if (handler == nullptr) {
            handler = [](TagApplier& a, const Tag& t) {
                if (a.Static(t)) a.StaticTag(t);
            };
        }
    }
    return h;
}

constexpr TagApplier::HandlerTable TagApplier::kHandlers = TagApplier::Handlers();

void TagApplier::FontSize(const Tag& tag) {
    const std::optional<double> v = LeadingNumber(tag.argument);
    if (v && *v <= 0) {
        Issue("\\fs needs a size above 0: " + Quoted(tag.argument));
        Set(P::FontSize, Run().fontSize, s_.eventStyle.run.fontSize);
    } else {
        NumberTag(tag, {P::FontSize, &RunStyle::fontSize, 0, kMaxFontSize});
    }
}

void TagApplier::Be(const Tag& tag) {
    double be = Run().be;
    const std::optional<double> v = Number(tag, 0, kMaxBe);
    Set(P::Be, be, v ? *v : s_.eventStyle.run.be);
    Run().be = static_cast<int>(std::lround(be));
}

void TagApplier::ColourById(int id, std::uint32_t value) {
    switch (id) {
        case Id("c"):
        case Id("1c"):
            return ColourTag(value, P::Primary, &RunStyle::primary);
        case Id("2c"):
            return ColourTag(value, P::Secondary, &RunStyle::secondary);
        case Id("3c"):
            return ColourTag(value, P::Outline, &RunStyle::outline);
        case Id("4c"):
            return ColourTag(value, P::Back, &RunStyle::back);
        case Id("alpha"):
            return Alphas(value);
        case Id("1a"):
            return OneAlpha(value, P::PrimaryAlpha, &RunStyle::primary);
        case Id("2a"):
            return OneAlpha(value, P::SecondaryAlpha, &RunStyle::secondary);
        case Id("3a"):
            return OneAlpha(value, P::OutlineAlpha, &RunStyle::outline);
        case Id("4a"):
            return OneAlpha(value, P::BackAlpha, &RunStyle::back);
        default:
            return;
    }
}

void TagApplier::Alphas(std::optional<std::uint32_t> v) {
    const RunStyle& base = s_.eventStyle.run;
    if (targets_) {
        // Inside \t (as often as not): the four targets in one append.
        const auto opacity = [&](const Colour& style) {
            return double(v ? static_cast<std::uint8_t>(255 - (*v & 0xFF)) : style.a);
        };
        Run();  // as each alpha would: the builder sees a change
        targets_->insert(targets_->end(),
                         {AnimationTarget{P::PrimaryAlpha, {opacity(base.primary), 0, 0, 0}},
                          AnimationTarget{P::SecondaryAlpha, {opacity(base.secondary), 0, 0, 0}},
                          AnimationTarget{P::OutlineAlpha, {opacity(base.outline), 0, 0, 0}},
                          AnimationTarget{P::BackAlpha, {opacity(base.back), 0, 0, 0}}});
        return;
    }
    AlphaTag(v, P::PrimaryAlpha, Run().primary, base.primary);
    AlphaTag(v, P::SecondaryAlpha, Run().secondary, base.secondary);
    AlphaTag(v, P::OutlineAlpha, Run().outline, base.outline);
    AlphaTag(v, P::BackAlpha, Run().back, base.back);
}

void TagApplier::StaticTag(const Tag& tag) {
    const RunStyle& base = s_.eventStyle.run;
    switch (tag.id) {
        case Id("b"): {
            const std::optional<std::int64_t> v = LeadingInteger(tag.argument);
            Run().weight = !v                        ? base.weight
                           : *v >= 100 && *v <= 1000 ? static_cast<int>(*v)
                           : *v == 1 || *v == -1     ? 700
                                                     : 400;
            break;
        }
        case Id("i"):
            Run().italic = Flag(tag, base.italic);
            break;
        case Id("u"):
            Run().underline = Flag(tag, base.underline);
            break;
        case Id("s"):
            Run().strikeOut = Flag(tag, base.strikeOut);
            break;
        case Id("fn"): {
            const std::string_view face = Trim(tag.argument);
            Run().font = face.empty() ? base.font : s_.doc.fontNames.InternUtf8(face);
            break;
        }
        case Id("fe"):
            Run().encoding = static_cast<int>(std::clamp<std::int64_t>(
                LeadingInteger(tag.argument).value_or(base.encoding), 0, 255));
            break;
        default:
            if (!tag.name.empty()) {
                Issue("unknown override tag \\" + std::string(tag.name) + "; stepped over");
            }
            break;
    }
}

void ApplyOverrideBlock(std::string_view block, EventState& state) {
    TagApplier(state, nullptr).Block(block);
}

}  // namespace subtitles::ssa
