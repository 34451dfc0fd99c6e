#include "subtitles/ssa_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/embedded_fonts.h"
#include "subtitles/ssa_dialogue.h"
#include "subtitles/ssa_event.h"
#include "subtitles/ssa_style.h"
#include "subtitles/ssa_tags.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"

namespace subtitles {

namespace {

using namespace ssa;

enum class Section { None, ScriptInfo, Styles, Events, Fonts, Other };

// The Dialogue fields the text waits for until every style is known.
struct PendingEvent {
    int line = 0;
    DialogueFields fields;
};

// The sections of a script, line by line; the events are built at the end,
// when every style is known.
class Parser {
  public:
    explicit Parser(Document& out) : out_(out) {}

    void Parse(std::string_view text);

  private:
    void Issue(int line, const std::string& message) { AddIssue(out_, line, message); }
    void ScriptInfoLine(int number, std::string_view key, std::string_view value);
    void DialogueLine(int number, std::string_view value);
    void SetEventFormat(std::vector<Field> format);
    void FinishPlayRes();
    void FontLine(int number, std::string_view line);
    void FinishFont();
    void BuildCue(const PendingEvent& pending, CueBuilder& builder);
    std::uint32_t* StyleIndexOf(const Style* style);
    void UseStyleNamed(const PendingEvent& pending);

    Document& out_;
    Section section_ = Section::None;
    bool legacyStyles_ = false;
    bool sawV4Plus_ = false;
    std::optional<int> playResX_;
    std::optional<int> playResY_;
    std::vector<Field> styleFormat_;
    std::vector<Field> eventFormat_;  // empty until a Format line or the first event
    UsualOrder usualOrder_ = UsualOrder::None;
    StyleTable styles_;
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
    std::vector<PendingEvent> events_;
    std::string fontData_;  // the data lines of the font being read
    int fontLine_ = 0;
};

void Parser::Parse(std::string_view text) {
    out_.scaledBorderAndShadow = false;  // a script that does not say so draws them unscaled
    SkipUtf8Bom(text);
    // A Dialogue line takes 48 bytes or more: room for all of them, so the list
    // is not copied as it grows (room never touched costs no memory).
    events_.reserve(text.size() / 48 + 1);
    LineReader reader(text);
    std::string_view line;
    while (reader.Next(line)) {
        const int number = reader.number();
        // Most lines of a script are this one: taken before anything else is asked.
        if (section_ == Section::Events && line.starts_with("Dialogue:")) {
            DialogueLine(number, Trim(line.substr(9)));
            continue;
        }
        line = Trim(line);
        if (line.empty()) continue;
        // Font data may begin with '[' or ';': only a whole "[...]" ends it.
        if (section_ == Section::Fonts && !(line.front() == '[' && line.back() == ']')) {
            FontLine(number, line);
            continue;
        }
        if (line.front() == '[') {
            if (section_ == Section::Fonts) FinishFont();
            const std::size_t close = line.find(']');
            const std::string_view name = Trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            if (EqualsNoCase(name, "Script Info")) {
                section_ = Section::ScriptInfo;
            } else if (EqualsNoCase(name, "V4+ Styles") || EqualsNoCase(name, "V4 Styles+")) {
                section_ = Section::Styles;
                legacyStyles_ = false;
                sawV4Plus_ = true;
                styleFormat_.clear();
            } else if (EqualsNoCase(name, "V4 Styles")) {
                section_ = Section::Styles;
                legacyStyles_ = true;
                styleFormat_.clear();
            } else if (EqualsNoCase(name, "Events")) {
                section_ = Section::Events;
                SetEventFormat({});
            } else if (EqualsNoCase(name, "Fonts")) {
                section_ = Section::Fonts;
            } else {
                section_ = Section::Other;  // [Graphics], editors' own sections
            }
            continue;
        }
        // The same, after blanks.
        if (section_ == Section::Events && line.starts_with("Dialogue:")) {
            std::string_view value = line.substr(9);
            while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
            DialogueLine(number, value);
            continue;
        }
        if (line.front() == ';' || line.starts_with("!:")) continue;  // comments
        if (section_ == Section::Other) continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (section_ != Section::None) {
                Issue(number, "line without a 'Key:' ignored: " + Quoted(line));
            }
            continue;
        }
        const std::string_view key = Trim(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
        switch (section_) {
            case Section::None:
            case Section::Fonts:
            case Section::Other:
                break;
            case Section::ScriptInfo:
                ScriptInfoLine(number, key, Trim(value));
                break;
            case Section::Styles:
                if (EqualsNoCase(key, "Format")) {
                    styleFormat_ = ReadFormat(value, false);
                } else if (EqualsNoCase(key, "Style")) {
                    if (styleFormat_.empty()) styleFormat_ = DefaultFormat(false, !legacyStyles_);
                    styles_.Read(number, value, styleFormat_, legacyStyles_, out_);
                    // The table may now hold another style by a name seen.
                    lastStyle_ = nullptr;
                    namedStyles_.clear();
                }
                break;
            case Section::Events:
                if (EqualsNoCase(key, "Format")) {
                    SetEventFormat(ReadFormat(value, true));
                    if (std::find(eventFormat_.begin(), eventFormat_.end(), Field::Text) ==
                        eventFormat_.end()) {
                        Issue(number,
                              "event Format line has no Text field; using the standard one");
                        SetEventFormat({});
                    }
                } else if (EqualsNoCase(key, "Dialogue")) {
                    DialogueLine(number, value);
                }
                // Comment, Picture, Sound, Movie and Command events draw nothing.
                break;
        }
    }

    if (section_ == Section::Fonts) FinishFont();
    out_.format =
        sawV4Plus_ ? SubtitleFormat::AdvancedSubStationAlpha : SubtitleFormat::SubStationAlpha;
    FinishPlayRes();
    // Sorting the events rather than the cues moves far less; most scripts are
    // in order already.
    const auto byStart = [](const PendingEvent& a, const PendingEvent& b) {
        return a.fields.startMs < b.fields.startMs;
    };
    if (!std::is_sorted(events_.begin(), events_.end(), byStart)) {
        std::stable_sort(events_.begin(), events_.end(), byStart);
    }
    out_.cues.reserve(events_.size());
    out_.runs.reserve(events_.size() * 2);
    out_.text.reserve(text.size() / 2);
    CueBuilder builder(out_, RunStyle{});
    for (const PendingEvent& event : events_) BuildCue(event, builder);
}

void Parser::ScriptInfoLine(int number, std::string_view key, std::string_view value) {
    auto readSize = [&](std::optional<int>& target) {
        std::int64_t v = 0;
        if (ParseInteger(value, v) && v > 0 && v <= 100000) {
            target = static_cast<int>(v);
        } else {
            Issue(number, std::string(key) + " is not a positive whole number: " + Quoted(value));
        }
    };
    if (EqualsNoCase(key, "PlayResX")) {
        readSize(playResX_);
    } else if (EqualsNoCase(key, "PlayResY")) {
        readSize(playResY_);
    } else if (EqualsNoCase(key, "WrapStyle")) {
        std::int64_t v = 0;
        if (ParseInteger(value, v) && v >= 0 && v <= 3) {
            out_.wrapStyle = static_cast<int>(v);
        } else {
            Issue(number, "WrapStyle is not 0, 1, 2 or 3: " + Quoted(value));
        }
    } else if (EqualsNoCase(key, "ScriptType")) {
        if (value.find('+') != std::string_view::npos) sawV4Plus_ = true;
    } else if (EqualsNoCase(key, "ScaledBorderAndShadow")) {
        if (EqualsNoCase(value, "yes") || value == "1") {
            out_.scaledBorderAndShadow = true;
        } else if (EqualsNoCase(value, "no") || value == "0") {
            out_.scaledBorderAndShadow = false;
        } else {
            Issue(number, "ScaledBorderAndShadow is not yes or no: " + Quoted(value));
        }
    } else if (EqualsNoCase(key, "YCbCr Matrix")) {
        struct Entry {
            std::string_view name;
            ColourMatrix matrix;
        };
        static constexpr Entry kMatrices[] = {
            {"None", ColourMatrix::None},           {"TV.601", ColourMatrix::Bt601Tv},
            {"PC.601", ColourMatrix::Bt601Pc},      {"TV.709", ColourMatrix::Bt709Tv},
            {"PC.709", ColourMatrix::Bt709Pc},      {"TV.FCC", ColourMatrix::FccTv},
            {"PC.FCC", ColourMatrix::FccPc},        {"TV.240M", ColourMatrix::Smpte240mTv},
            {"PC.240M", ColourMatrix::Smpte240mPc},
        };
        const auto found =
            std::find_if(std::begin(kMatrices), std::end(kMatrices),
                         [&](const Entry& e) { return EqualsNoCase(value, e.name); });
        if (found != std::end(kMatrices)) {
            out_.colourMatrix = found->matrix;
        } else {
            Issue(number, "unknown YCbCr Matrix " + Quoted(value));
        }
    } else if (EqualsNoCase(key, "Timer")) {
        double v = 0;
        if (ParseNumber(value, v) && v > 0 && v <= 10000) {
            out_.timerPercent = v;
        } else {
            Issue(number, "Timer is not a positive percentage: " + Quoted(value));
        }
    }
}

void Parser::FontLine(int number, std::string_view line) {
    if (StartsWithNoCase(line, "fontname:")) {
        FinishFont();
        line.remove_prefix(9);
        out_.fonts.push_back({std::string(Trim(line)), {}});
        fontLine_ = number;
        return;
    }
    if (out_.fonts.empty()) {
        Issue(number, "font data before any fontname: line ignored");
        return;
    }
    fontData_.append(line);
}

void Parser::FinishFont() {
    if (out_.fonts.empty()) return;
    if (!fontData_.empty() && !DecodeEmbeddedFont(fontData_, out_.fonts.back().data)) {
        Issue(fontLine_, "font " + Quoted(out_.fonts.back().name) +
                             " has characters outside its encoding; they were skipped");
    }
    fontData_.clear();
}

void Parser::FinishPlayRes() {
    // A missing side follows the other at 4:3, except that 1280 and 1024 pair with
    // each other (5:4), as libass does; with neither, SSA's own 384x288.
    if (playResX_ && playResY_) {
        out_.playResX = *playResX_;
        out_.playResY = *playResY_;
    } else if (playResX_) {
        out_.playResX = *playResX_;
        out_.playResY = *playResX_ == 1280 ? 1024 : std::max(1, *playResX_ * 3 / 4);
    } else if (playResY_) {
        out_.playResY = *playResY_;
        out_.playResX = *playResY_ == 1024 ? 1280 : std::max(1, *playResY_ * 4 / 3);
    } else {
        out_.playResX = 384;
        out_.playResY = 288;
    }
}

void Parser::SetEventFormat(std::vector<Field> format) {
    eventFormat_ = std::move(format);
    usualOrder_ = UsualDialogueOrder(eventFormat_);
}

void Parser::DialogueLine(int number, std::string_view value) {
    PendingEvent& event = events_.emplace_back();
    event.line = number;
    // Nearly every line of a script in the standard order is read the quick way;
    // the rest, and every line it is unsure of, the general way.
    if (usualOrder_ != UsualOrder::None && ReadUsualDialogue(value, usualOrder_, event.fields)) {
        return;
    }
    if (eventFormat_.empty()) SetEventFormat(DefaultFormat(true, sawV4Plus_));
    event.fields = DialogueFields{};
    const std::string skipped = ReadDialogue(value, eventFormat_, event.fields);
    if (!skipped.empty()) {
        events_.pop_back();
        Issue(number, skipped);
    }
}

std::uint32_t* Parser::StyleIndexOf(const Style* style) {
    return &internedStyles_.try_emplace(style, kStyleNotInterned).first->second;
}

void Parser::UseStyleNamed(const PendingEvent& pending) {
    const std::string_view name = pending.fields.style;
    lastStyleName_ = name;
    for (const NamedStyle& known : namedStyles_) {
        if (known.name == name) {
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
    if (!name.empty()) Issue(pending.line, "unknown style " + Quoted(name) + "; using Default");
    lastStyle_ = &styles_.FindOrDefault(name);
    lastStyleIndex_ = StyleIndexOf(lastStyle_);
}

void Parser::BuildCue(const PendingEvent& pending, CueBuilder& builder) {
    const DialogueFields& event = pending.fields;
    if (!lastStyle_ || event.style != lastStyleName_) UseStyleNamed(pending);
    const Style& style = *lastStyle_;
    Cue cue;
    cue.startMs = event.startMs;
    cue.endMs = event.endMs;
    cue.layer = event.layer;
    cue.alignment = style.alignment;
    // A zero margin in an event means "the style's".
    cue.margins.left = event.marginL != 0 ? event.marginL : style.margins.left;
    cue.margins.right = event.marginR != 0 ? event.marginR : style.margins.right;
    cue.margins.vertical = event.marginV != 0 ? event.marginV : style.margins.vertical;
    cue.borderStyle = style.borderStyle;
    EventState state(out_, cue, builder, style, styles_, pending.line, *lastStyleIndex_);
    // Only tags or blanks: nothing to show, no place to take.
    if (BuildEventText(event.text, state)) out_.cues.push_back(cue);
}

}  // namespace

void ParseSubStationAlpha(std::string_view text, Document& out) {
    out = Document{};
    Parser parser(out);
    parser.Parse(text);
}

}  // namespace subtitles
