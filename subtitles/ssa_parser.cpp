#include "subtitles/ssa_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/cue_order.h"
#include "subtitles/embedded_fonts.h"
#include "subtitles/inlining.h"
#include "subtitles/ssa_cue_maker.h"
#include "subtitles/ssa_dialogue.h"
#include "subtitles/ssa_style.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"

namespace subtitles {

namespace {

using namespace ssa;

// None is the state before the first header, Other any section that is not read; lines in either
// are passed over without an issue.
enum class Section { None, ScriptInfo, Styles, Events, Fonts, Other };

// The Dialogue fields of an event read and not built yet.
struct PendingEvent {
    int line = 0;
    DialogueFields fields;
};

// The events read and not built yet. A slot is made once and kept when the
// list is emptied, so that the next batch writes over it: every way of reading
// a line sets all its fields, and a slot is then neither zeroed again nor
// added through the vector's growing path, which the line loop would call.
class PendingEvents {
  public:
    void Reserve(std::size_t room) { slots_.reserve(room); }
    bool Empty() const { return size_ == 0; }
    std::size_t Size() const { return size_; }
    std::span<const PendingEvent> Events() const { return {slots_.data(), size_}; }

    PendingEvent& Add() {
        if (size_ == slots_.size()) MakeSlot();
        return slots_[size_++];
    }
    void DropLast() { --size_; }
    void Clear() { size_ = 0; }

  private:
    SUBTITLES_NOINLINE void MakeSlot() { slots_.emplace_back(); }

    std::vector<PendingEvent> slots_;
    std::size_t size_ = 0;
};

// When the events are built. Every event sees the whole style table and the
// script's WrapStyle, wherever in the script they stand; nearly every script
// gives both before its events, and then the events are built a batch at a
// time as their lines are read: the lines are still in the cache, the list of
// events stays small, and reading lines and building events each keep their
// code in the cache for a whole batch. Either way the events are built in the
// file's order (their problems told in it too) and the cues sorted by their
// start times after.
enum class Build { AsRead, AtTheEnd };
constexpr std::size_t kEventBatch = 256;

// What follows "Dialogue:" in line, trimmed. Editors write one blank after the
// colon and none at the end, which takes no loop.
std::string_view DialogueValue(std::string_view line) {
    const std::string_view value(line.data() + 9, line.size() - 9);
    if (value.size() >= 2 && value[0] == ' ' && !IsSpace(value[1]) && !IsSpace(value.back())) {
        return value.substr(1);
    }
    return Trim(value);
}

// The sections of a script, line by line.
class Parser {
  public:
    Parser(Document& out, Build build) : out_(out), build_(build) {}

    // False when, building as read, a style or WrapStyle came after an event:
    // the script is then to be read again, building at the end.
    bool Parse(std::string_view text);

  private:
    void Issue(int line, const std::string& message);
    void ScriptInfoLine(int number, std::string_view key, std::string_view value);
    void DialogueLine(int number, std::string_view value);
    bool ReadDialogueInGeneral(int number, std::string_view value, DialogueFields& fields);
    void SetEventFormat(std::vector<Field> format);
    void FinishPlayRes();
    void FontLine(int number, std::string_view line);
    void FinishFont();
    // Whether an event was read already, when the table or WrapStyle changes.
    bool EventsReadAsRead() const {
        return build_ == Build::AsRead && (cues_.has_value() || !events_.Empty());
    }
    void BuildEvents();

    Document& out_;
    const Build build_;
    bool readAgain_ = false;
    Section section_ = Section::None;
    bool legacyStyles_ = false;
    bool sawV4Plus_ = false;
    std::optional<int> playResX_;
    std::optional<int> playResY_;
    std::vector<Field> styleFormat_;
    std::vector<Field> eventFormat_;  // empty until a Format line or the first event
    UsualOrder usualOrder_ = UsualOrder::None;
    StyleTable styles_;
    PendingEvents events_;
    std::optional<CueMaker> cues_;  // from the first event built on
    std::string fontData_;          // the data lines of the font being read
    // The line of the font's fontname:, where problems in its data are reported.
    int fontLine_ = 0;
};

bool Parser::Parse(std::string_view text) {
    out_.scaledBorderAndShadow = false;  // a script that does not say so draws them unscaled
    SkipUtf8Bom(text);
    if (build_ == Build::AtTheEnd) {
        // A Dialogue line takes 48 bytes or more: room for all of them, so the
        // list is not copied as it grows (room never touched costs no memory).
        events_.Reserve(text.size() / 48 + 1);
    } else {
        events_.Reserve(kEventBatch);
        // Room for the cues of a usual script, whose Dialogue lines take 100 to
        // 150 bytes; a script of shorter lines has its lists grow once or twice.
        const std::size_t usualEvents = text.size() / 128 + 1;
        out_.cues.reserve(usualEvents);
        out_.runs.reserve(usualEvents * 2);
        out_.text.reserve(text.size() / 2);
    }
    // Signs make distinct styles, extras and animations, in a usual script one
    // for every kilobyte or less (a few targets each): room for them, so that the
    // lists are not copied (and fresh pages touched) as they grow.
    out_.styles.reserve(text.size() / 512 + 16);
    out_.cueExtras.reserve(text.size() / 512 + 16);
    out_.animations.reserve(text.size() / 512 + 16);
    out_.animationTargets.reserve(text.size() / 128 + 16);
    LineReader reader(text);
    std::string_view line;
    while (!readAgain_ && reader.Next(line)) {
        const int number = reader.number();
        // Most lines of a script are this one: taken before anything else is asked.
        if (section_ == Section::Events && line.starts_with("Dialogue:")) {
            DialogueLine(number, DialogueValue(line));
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
                    readAgain_ = EventsReadAsRead();  // an event read may have another style
                    styles_.Read(number, value, styleFormat_, legacyStyles_, out_);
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

    if (readAgain_) return false;
    if (build_ == Build::AsRead) BuildEvents();
    if (section_ == Section::Fonts) FinishFont();
    out_.format =
        sawV4Plus_ ? SubtitleFormat::AdvancedSubStationAlpha : SubtitleFormat::SubStationAlpha;
    FinishPlayRes();
    if (build_ == Build::AtTheEnd) {
        out_.cues.reserve(events_.Size());
        out_.runs.reserve(events_.Size() * 2);
        out_.text.reserve(text.size() / 2);
        BuildEvents();
        // The events' problems in among the lines', as when built as read; a
        // list cut short keeps its order, its last entry says it was cut.
        if (out_.issues.size() <= kMaxIssues) {
            std::stable_sort(
                out_.issues.begin(), out_.issues.end(),
                [](const ParseIssue& a, const ParseIssue& b) { return a.line < b.line; });
        }
    }
    if (cues_ && !cues_->InStartOrder()) SortCuesByStart(out_.cues);
    return true;
}

void Parser::Issue(int line, const std::string& message) {
    // The events read before the line tell their problems first.
    if (build_ == Build::AsRead && !events_.Empty()) BuildEvents();
    AddIssue(out_, line, message);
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
        readAgain_ = EventsReadAsRead();  // the events read took the one before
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
        // Must come before the push_back: FinishFont decodes into fonts.back(), which is still the
        // previous font here.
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
    // Lines are joined without a break and decoded in one go by FinishFont.
    fontData_.append(line);
}

// Decodes the collected lines into the last font and empties the buffer, so a second call in a row
// does nothing. With no font yet there is nothing to lose, since FontLine refuses data before the
// first fontname: line.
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
        // Integer division rounds down: 640 gives 480, and 1 would give 0, which max raises to 1.
        out_.playResY = *playResX_ == 1280 ? 1024 : std::max(1, *playResX_ * 3 / 4);
    } else if (playResY_) {
        out_.playResY = *playResY_;
        // The same the other way round: 720 gives 960 and 1024 gives 1280.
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

SUBTITLES_INLINE void Parser::DialogueLine(int number, std::string_view value) {
    PendingEvent& event = events_.Add();
    event.line = number;
    // Nearly every line of a script in the standard order is read the quick way;
    // the rest, and every line it is unsure of, the general way.
    if (usualOrder_ == UsualOrder::None || !ReadUsualDialogue(value, usualOrder_, event.fields)) {
        if (!ReadDialogueInGeneral(number, value, event.fields)) return;
    }
    if (build_ == Build::AsRead && events_.Size() == kEventBatch) BuildEvents();
}

// False when the line's event is skipped: it is then told and no longer pending.
SUBTITLES_NOINLINE bool Parser::ReadDialogueInGeneral(int number, std::string_view value,
                                                      DialogueFields& fields) {
    if (eventFormat_.empty()) SetEventFormat(DefaultFormat(true, sawV4Plus_));
    fields = DialogueFields{};
    const std::string skipped = ReadDialogue(value, eventFormat_, fields);
    if (skipped.empty()) return true;
    events_.DropLast();  // before the issue, which builds the events read
    Issue(number, skipped);
    return false;
}

void Parser::BuildEvents() {
    if (!cues_) cues_.emplace(out_, styles_);
    for (const PendingEvent& event : events_.Events()) cues_->Make(event.line, event.fields);
    events_.Clear();
}

}  // namespace

void ParseSubStationAlpha(std::string_view text, Document& out) {
    out = Document{};
    if (Parser(out, Build::AsRead).Parse(text)) return;
    out = Document{};
    Parser(out, Build::AtTheEnd).Parse(text);
}

}  // namespace subtitles
