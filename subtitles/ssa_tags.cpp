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
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"
#include "subtitles/utf8_blocks.h"

namespace subtitles::ssa {

namespace {

// The names starting with each byte: kTagNames[first, first + count).
struct NameRange {
    std::uint8_t first = 0;
    std::uint8_t count = 0;
};

constexpr std::array<NameRange, 128> NameRanges() {
    std::array<NameRange, 128> ranges{};
    for (int i = 0; i < static_cast<int>(std::size(kTagNames)); ++i) {
        NameRange& r = ranges[static_cast<unsigned char>(kTagNames[i][0])];
        if (r.count == 0) r.first = static_cast<std::uint8_t>(i);
        // Grouped, so that one letter's names are one range.
        if (r.first + r.count != i) throw "kTagNames is not grouped by first letter";
        ++r.count;
        // The first name that matches is taken: none may hide a longer one.
        for (int j = r.first; j < i; ++j) {
            if (kTagNames[i].starts_with(kTagNames[j])) throw "a tag name hides a longer one";
        }
    }
    return ranges;
}

constexpr std::array<NameRange, 128> kNameRanges = NameRanges();

// A name's bytes as one word, first byte lowest, and the mask of its length,
// so that each candidate name costs one compare.
struct NameWord {
    std::uint64_t bytes = 0;
    std::uint64_t mask = 0;
};

constexpr std::array<NameWord, std::size(kTagNames)> NameWords() {
    std::array<NameWord, std::size(kTagNames)> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view name = kTagNames[i];
        if (name.size() > 8) throw "a tag name is longer than a word";
        for (std::size_t k = 0; k < name.size(); ++k) {
            words[i].bytes |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
            words[i].mask |= std::uint64_t{0xFF} << (8 * k);
        }
    }
    return words;
}

constexpr std::array<NameWord, std::size(kTagNames)> kNameWords = NameWords();

// The first eight bytes of s the same way, zeros past its end (no name holds a
// zero byte, so none matches there).
std::uint64_t LeadingWord(std::string_view s) {
    const auto at = [&](std::size_t k) {
        return std::uint64_t{static_cast<unsigned char>(s[k])} << (8 * k);
    };
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        if (s.size() >= 8) {
            std::memcpy(&word, s.data(), 8);
            return word;
        }
        // The last tag of a block is shorter: its first and last four bytes,
        // overlapping, or (below) its first, middle and last byte.
        if (s.size() >= 4) {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, s.data(), 4);
            std::memcpy(&last, s.data() + s.size() - 4, 4);
            return first | (std::uint64_t{last} << (8 * (s.size() - 4)));
        }
    }
    if (s.size() < 4) return s.empty() ? 0 : at(0) | at(s.size() / 2) | at(s.size() - 1);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < s.size() && k < 8; ++k) word |= at(k);
    return word;
}

// Where an argument list's first parenthesis is sought: the shared stop search.
constexpr StopBytes kParens("()");

// Reads the tag at block[pos] (just after its backslash); advances pos past it.
Tag ReadTag(std::string_view block, std::size_t& pos) {
    Tag tag;
    // Views made directly, not by substr: the positions are in range, and its
    // checks cost a branch each on every tag.
    const std::string_view rest(block.data() + pos, block.size() - pos);
    if (!rest.empty() && static_cast<unsigned char>(rest[0]) < kNameRanges.size()) {
        const NameRange range = kNameRanges[static_cast<unsigned char>(rest[0])];
        const std::uint64_t word = range.count > 0 ? LeadingWord(rest) : 0;
        for (int i = range.first; i < range.first + range.count; ++i) {
            if ((word & kNameWords[i].mask) == kNameWords[i].bytes) {
                tag.name = kTagNames[i];
                tag.id = i;
                break;
            }
        }
    }
    if (tag.name.empty()) {
        // Unknown: its letters are its name.
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != '\\' && rest[n] != '(' && !IsDigit(rest[n]) &&
               rest[n] != '&' && rest[n] != '-')
            ++n;
        tag.name = std::string_view(rest.data(), n);
    }
    pos += tag.name.size();
    std::size_t p = pos;
    while (p < block.size() && IsSpace(block[p])) ++p;
    if (p < block.size() && block[p] == '(') {
        int depth = 1;
        std::size_t q = p + 1 + FindStop(block.data() + p + 1, block.size() - p - 1, kParens);
        if (q < block.size() && block[q] == ')') --depth;
        for (; depth > 0 && q < block.size(); ++q) {
            if (block[q] == '(') ++depth;
            if (block[q] == ')' && --depth == 0) break;
        }
        tag.parenthesised = true;
        tag.argument = std::string_view(block.data() + p + 1, std::min(q, block.size()) - p - 1);
        pos = q < block.size() ? q + 1 : block.size();
        return tag;
    }
    // Arguments are short: a loop beats a search call.
    std::size_t next = pos;
    while (next < block.size() && block[next] != '\\') ++next;
    tag.argument = std::string_view(block.data() + pos, next - pos);
    pos = next;
    return tag;
}

}  // namespace

void TagApplier::Block(std::string_view block) {
    std::size_t pos = 0;
    while (pos < block.size()) {
        if (block[pos] != '\\') {
            ++pos;  // comments and stray text inside a block are not shown
            continue;
        }
        ++pos;
        Apply(ReadTag(block, pos));
    }
}

void TagApplier::Apply(const Tag& tag) {
    const std::string_view n = tag.name;
    const RunStyle& base = s_.eventStyle.run;
    using P = AnimatedProperty;
    switch (tag.id) {
        case Id("fs"): {
            const std::optional<double> v = LeadingNumber(tag.argument);
            if (v && *v <= 0) {
                Issue("\\fs needs a size above 0: " + Quoted(tag.argument));
                Set(P::FontSize, Run().fontSize, base.fontSize);
            } else {
                NumberTag(tag, P::FontSize, Run().fontSize, base.fontSize, 0, kMaxFontSize);
            }
            return;
        }
        case Id("bord"): {
            const std::optional<double> v = Number(tag, 0, kMaxBorder);
            Set(P::BorderX, Run().borderX, v.value_or(base.borderX));
            Set(P::BorderY, Run().borderY, v.value_or(base.borderY));
            return;
        }
        case Id("xbord"):
            NumberTag(tag, P::BorderX, Run().borderX, base.borderX, 0, kMaxBorder);
            return;
        case Id("ybord"):
            NumberTag(tag, P::BorderY, Run().borderY, base.borderY, 0, kMaxBorder);
            return;
        case Id("shad"): {
            const std::optional<double> v = Number(tag, 0, kMaxBorder);
            Set(P::ShadowX, Run().shadowX, v.value_or(base.shadowX));
            Set(P::ShadowY, Run().shadowY, v.value_or(base.shadowY));
            return;
        }
        case Id("xshad"):
            NumberTag(tag, P::ShadowX, Run().shadowX, base.shadowX, -kMaxBorder, kMaxBorder);
            return;
        case Id("yshad"):
            NumberTag(tag, P::ShadowY, Run().shadowY, base.shadowY, -kMaxBorder, kMaxBorder);
            return;
        case Id("be"): {
            double be = Run().be;
            NumberTag(tag, P::Be, be, base.be, 0, kMaxBe);
            Run().be = static_cast<int>(std::lround(be));
            return;
        }
        case Id("blur"):
            NumberTag(tag, P::Blur, Run().blur, base.blur, 0, kMaxBlur);
            return;
        case Id("fscx"):
            NumberTag(tag, P::ScaleX, Run().scaleX, base.scaleX, 0, kMaxScalePercent, 0.01);
            return;
        case Id("fscy"):
            NumberTag(tag, P::ScaleY, Run().scaleY, base.scaleY, 0, kMaxScalePercent, 0.01);
            return;
        case Id("fsp"):
            NumberTag(tag, P::Spacing, Run().spacing, base.spacing, -kMaxSpacing, kMaxSpacing);
            return;
        case Id("frx"):
            NumberTag(tag, P::RotX, Run().rotX, base.rotX, -kMaxAngle, kMaxAngle);
            return;
        case Id("fry"):
            NumberTag(tag, P::RotY, Run().rotY, base.rotY, -kMaxAngle, kMaxAngle);
            return;
        case Id("frz"):
        case Id("fr"):
            NumberTag(tag, P::RotZ, Run().rotZ, base.rotZ, -kMaxAngle, kMaxAngle);
            return;
        case Id("fax"):
            NumberTag(tag, P::ShearX, Run().shearX, base.shearX, -kMaxShear, kMaxShear);
            return;
        case Id("fay"):
            NumberTag(tag, P::ShearY, Run().shearY, base.shearY, -kMaxShear, kMaxShear);
            return;
        case Id("c"):
        case Id("1c"):
            ColourTag(tag, P::Primary, Run().primary, base.primary);
            return;
        case Id("2c"):
            ColourTag(tag, P::Secondary, Run().secondary, base.secondary);
            return;
        case Id("3c"):
            ColourTag(tag, P::Outline, Run().outline, base.outline);
            return;
        case Id("4c"):
            ColourTag(tag, P::Back, Run().back, base.back);
            return;
        case Id("alpha"): {
            const std::optional<std::uint32_t> v = ReadColourValue(tag.argument);
            if (targets_) {
                // Inside \t (as often as not): the four targets in one append.
                const auto opacity = [&](const Colour& style) {
                    return double(v ? static_cast<std::uint8_t>(255 - (*v & 0xFF)) : style.a);
                };
                Run();  // as each alpha would: the builder sees a change
                targets_->insert(
                    targets_->end(),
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
            return;
        }
        case Id("1a"):
            AlphaTag(ReadColourValue(tag.argument), P::PrimaryAlpha, Run().primary, base.primary);
            return;
        case Id("2a"):
            AlphaTag(ReadColourValue(tag.argument), P::SecondaryAlpha, Run().secondary,
                     base.secondary);
            return;
        case Id("3a"):
            AlphaTag(ReadColourValue(tag.argument), P::OutlineAlpha, Run().outline, base.outline);
            return;
        case Id("4a"):
            AlphaTag(ReadColourValue(tag.argument), P::BackAlpha, Run().back, base.back);
            return;
        case Id("clip"):
        case Id("iclip"):
            Clip(tag, tag.id == Id("iclip"));
            return;
        case Id("t"):
            Transform(tag);
            return;
        // The line tags (static, each a call of its own).
        case Id("an"):
        case Id("a"):
            if (Static(tag)) Alignment(tag);
            return;
        case Id("pos"):
            if (Static(tag)) Position(tag);
            return;
        case Id("move"):
            if (Static(tag)) Move(tag);
            return;
        case Id("org"):
            if (Static(tag)) Origin(tag);
            return;
        case Id("fad"):
            if (Static(tag)) Fade(tag);
            return;
        case Id("fade"):
            if (Static(tag)) ComplexFade(tag);
            return;
        case Id("q"):
            if (Static(tag)) WrapStyle(tag);
            return;
        case Id("r"):
            if (Static(tag)) Reset(tag);
            return;
        case Id("k"):
            if (Static(tag)) Karaoke(tag, KaraokeKind::Switch);
            return;
        case Id("K"):
        case Id("kf"):
            if (Static(tag)) Karaoke(tag, KaraokeKind::Sweep);
            return;
        case Id("ko"):
            if (Static(tag)) Karaoke(tag, KaraokeKind::Outline);
            return;
        case Id("p"):
            if (Static(tag)) DrawingScale(tag);
            return;
        case Id("pbo"):
            if (Static(tag)) DrawingBaseline(tag);
            return;
        default:
            break;  // the static tags below
    }
    if (!Static(tag)) return;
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
            if (!n.empty()) {
                Issue("unknown override tag \\" + std::string(n) + "; stepped over");
            }
            break;
    }
}

void ApplyOverrideBlock(std::string_view block, EventState& state) {
    TagApplier(state, nullptr, nullptr).Block(block);
}

}  // namespace subtitles::ssa
