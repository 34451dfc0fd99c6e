#include "subtitles/ssa_tags.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "subtitles/drawing.h"
#include "subtitles/evaluation.h"
#include "subtitles/ssa_tag_applier.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles::ssa {

// Reads the tag at block[pos] (just after its backslash); advances pos past it.
Tag ReadTag(std::string_view block, std::size_t& pos) {
    Tag tag;
    const std::string_view rest = block.substr(pos);
    for (int i = 0; i < static_cast<int>(std::size(kTagNames)); ++i) {
        const std::string_view name = kTagNames[i];
        if (!rest.empty() && name[0] == rest[0] && rest.starts_with(name)) {
            tag.name = name;
            tag.id = i;
            break;
        }
    }
    if (tag.name.empty()) {
        // Unknown: its letters are its name.
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != '\\' && rest[n] != '(' && !IsDigit(rest[n]) &&
               rest[n] != '&' && rest[n] != '-')
            ++n;
        tag.name = rest.substr(0, n);
    }
    pos += tag.name.size();
    std::size_t p = pos;
    while (p < block.size() && IsSpace(block[p])) ++p;
    if (p < block.size() && block[p] == '(') {
        int depth = 0;
        std::size_t q = p;
        for (; q < block.size(); ++q) {
            if (block[q] == '(') ++depth;
            if (block[q] == ')' && --depth == 0) break;
        }
        tag.parenthesised = true;
        tag.argument = block.substr(p + 1, (q < block.size() ? q : block.size()) - p - 1);
        pos = q < block.size() ? q + 1 : block.size();
        return tag;
    }
    const std::size_t next = block.find('\\', pos);
    tag.argument =
        block.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    pos = next == std::string_view::npos ? block.size() : next;
    return tag;
}

void TagApplier::Apply(const Tag& tag) {
    const std::string_view n = tag.name;
    const RunStyle& base = s_.eventStyle.run;
    using P = AnimatedProperty;
    if (tag.id == Id("fs")) {
        const std::optional<double> v = LeadingNumber(tag.argument);
        if (v && *v <= 0) {
            Issue("\\fs needs a size above 0: " + Quoted(tag.argument));
            Set(P::FontSize, run_.fontSize, base.fontSize);
        } else {
            NumberTag(tag, P::FontSize, run_.fontSize, base.fontSize, 0, kMaxFontSize);
        }
    } else if (tag.id == Id("bord")) {
        const std::optional<double> v = Number(tag, 0, kMaxBorder);
        Set(P::BorderX, run_.borderX, v.value_or(base.borderX));
        Set(P::BorderY, run_.borderY, v.value_or(base.borderY));
    } else if (tag.id == Id("xbord")) {
        NumberTag(tag, P::BorderX, run_.borderX, base.borderX, 0, kMaxBorder);
    } else if (tag.id == Id("ybord")) {
        NumberTag(tag, P::BorderY, run_.borderY, base.borderY, 0, kMaxBorder);
    } else if (tag.id == Id("shad")) {
        const std::optional<double> v = Number(tag, 0, kMaxBorder);
        Set(P::ShadowX, run_.shadowX, v.value_or(base.shadowX));
        Set(P::ShadowY, run_.shadowY, v.value_or(base.shadowY));
    } else if (tag.id == Id("xshad")) {
        NumberTag(tag, P::ShadowX, run_.shadowX, base.shadowX, -kMaxBorder, kMaxBorder);
    } else if (tag.id == Id("yshad")) {
        NumberTag(tag, P::ShadowY, run_.shadowY, base.shadowY, -kMaxBorder, kMaxBorder);
    } else if (tag.id == Id("be")) {
        double be = run_.be;
        NumberTag(tag, P::Be, be, base.be, 0, kMaxBe);
        run_.be = static_cast<int>(std::lround(be));
    } else if (tag.id == Id("blur")) {
        NumberTag(tag, P::Blur, run_.blur, base.blur, 0, kMaxBlur);
    } else if (tag.id == Id("fscx")) {
        NumberTag(tag, P::ScaleX, run_.scaleX, base.scaleX, 0, kMaxScalePercent, 0.01);
    } else if (tag.id == Id("fscy")) {
        NumberTag(tag, P::ScaleY, run_.scaleY, base.scaleY, 0, kMaxScalePercent, 0.01);
    } else if (tag.id == Id("fsp")) {
        NumberTag(tag, P::Spacing, run_.spacing, base.spacing, -kMaxSpacing, kMaxSpacing);
    } else if (tag.id == Id("frx")) {
        NumberTag(tag, P::RotX, run_.rotX, base.rotX, -kMaxAngle, kMaxAngle);
    } else if (tag.id == Id("fry")) {
        NumberTag(tag, P::RotY, run_.rotY, base.rotY, -kMaxAngle, kMaxAngle);
    } else if (tag.id == Id("frz") || tag.id == Id("fr")) {
        NumberTag(tag, P::RotZ, run_.rotZ, base.rotZ, -kMaxAngle, kMaxAngle);
    } else if (tag.id == Id("fax")) {
        NumberTag(tag, P::ShearX, run_.shearX, base.shearX, -kMaxShear, kMaxShear);
    } else if (tag.id == Id("fay")) {
        NumberTag(tag, P::ShearY, run_.shearY, base.shearY, -kMaxShear, kMaxShear);
    } else if (tag.id == Id("c") || tag.id == Id("1c")) {
        ColourTag(tag, P::Primary, run_.primary, base.primary);
    } else if (tag.id == Id("2c")) {
        ColourTag(tag, P::Secondary, run_.secondary, base.secondary);
    } else if (tag.id == Id("3c")) {
        ColourTag(tag, P::Outline, run_.outline, base.outline);
    } else if (tag.id == Id("4c")) {
        ColourTag(tag, P::Back, run_.back, base.back);
    } else if (tag.id == Id("alpha")) {
        AlphaTag(tag, P::PrimaryAlpha, run_.primary, base.primary);
        AlphaTag(tag, P::SecondaryAlpha, run_.secondary, base.secondary);
        AlphaTag(tag, P::OutlineAlpha, run_.outline, base.outline);
        AlphaTag(tag, P::BackAlpha, run_.back, base.back);
    } else if (tag.id == Id("1a")) {
        AlphaTag(tag, P::PrimaryAlpha, run_.primary, base.primary);
    } else if (tag.id == Id("2a")) {
        AlphaTag(tag, P::SecondaryAlpha, run_.secondary, base.secondary);
    } else if (tag.id == Id("3a")) {
        AlphaTag(tag, P::OutlineAlpha, run_.outline, base.outline);
    } else if (tag.id == Id("4a")) {
        AlphaTag(tag, P::BackAlpha, run_.back, base.back);
    } else if (tag.id == Id("clip") || tag.id == Id("iclip")) {
        Clip(tag, tag.id == Id("iclip"));
    } else if (tag.id == Id("t")) {
        Transform(tag);
    } else if (!Static(tag)) {
        return;
    } else if (tag.id == Id("b")) {
        const std::optional<std::int64_t> v = LeadingInteger(tag.argument);
        run_.weight = !v                        ? base.weight
                      : *v >= 100 && *v <= 1000 ? static_cast<int>(*v)
                      : *v == 1 || *v == -1     ? 700
                                                : 400;
    } else if (tag.id == Id("i")) {
        run_.italic = Flag(tag, base.italic);
    } else if (tag.id == Id("u")) {
        run_.underline = Flag(tag, base.underline);
    } else if (tag.id == Id("s")) {
        run_.strikeOut = Flag(tag, base.strikeOut);
    } else if (tag.id == Id("fn")) {
        const std::string_view face = Trim(tag.argument);
        run_.fontName.clear();
        if (face.empty()) {
            run_.fontName = base.fontName;
        } else {
            AppendUtf16(run_.fontName, face);
        }
    } else if (tag.id == Id("fe")) {
        run_.encoding = static_cast<int>(
            std::clamp<std::int64_t>(LeadingInteger(tag.argument).value_or(base.encoding), 0, 255));
    } else if (!LineTag(tag) && !n.empty()) {
        Issue("unknown override tag \\" + std::string(n) + "; stepped over");
    }
}

EventState::EventState(Document& doc, Cue& cue, CueBuilder& builder, const Style& style,
                       const StyleTable& styles, int line)
    : doc(doc),
      cue(cue),
      builder(builder),
      eventStyle(style),
      styles(styles),
      line(line),
      durationMs(cue.endMs - cue.startMs),
      wrapStyle(doc.wrapStyle) {
    builder.style() = style.run;
    ResetAnimations(*this);
}

void ResetAnimations(EventState& state) {
    RunStyle& run = state.builder.style();
    run.firstAnimation = static_cast<std::uint32_t>(state.doc.animations.size());
    run.animationCount = 0;
    state.animatedSinceHeld = 0;
    state.heldSomewhere = 0;
}

void TagApplier::Hold(AnimatedProperty property, const double (&value)[4]) {
    const auto p = static_cast<unsigned>(property);
    const std::uint32_t bit = 1u << p;
    if (!((s_.animatedSinceHeld | s_.heldSomewhere) & bit)) return;
    Document& doc = s_.doc;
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
    run_.animationCount = static_cast<std::uint32_t>(doc.animations.size() - run_.firstAnimation);
    s_.animatedSinceHeld &= ~bit;
    s_.heldSomewhere |= bit;
    s_.heldTarget[p] = hold.firstTarget;
    s_.heldAtRuns[p] = doc.runs.size();
}

void ApplyOverrideBlock(std::string_view block, EventState& state) {
    TagApplier(state, nullptr, nullptr).Block(block);
}

void FinishEvent(EventState& state) {
    Document& doc = state.doc;
    Cue& cue = state.cue;
    CueExtras& extras = state.extras;
    extras.firstAnimation = static_cast<std::uint32_t>(doc.animations.size());
    extras.animationCount = static_cast<std::uint32_t>(state.clipAnimations.size());
    const auto targetBase = static_cast<std::uint32_t>(doc.animationTargets.size());
    doc.animationTargets.insert(doc.animationTargets.end(), state.clipTargets.begin(),
                                state.clipTargets.end());
    for (Animation animation : state.clipAnimations) {
        animation.firstTarget += targetBase;
        doc.animations.push_back(animation);
    }
    bool animated = extras.move.has_value() || extras.fade.has_value() || extras.animationCount > 0;
    if (extras.animationCount == 0) extras.firstAnimation = 0;
    if (!(extras == CueExtras{})) {
        cue.extras = static_cast<std::uint32_t>(doc.cueExtras.size());
        doc.cueExtras.push_back(extras);
    }
    for (const Run& run : doc.RunsOf(cue)) {
        animated =
            animated || run.karaoke != KaraokeKind::None || doc.StyleOf(run).animationCount > 0;
    }
    cue.animated = animated;
}

}  // namespace subtitles::ssa
