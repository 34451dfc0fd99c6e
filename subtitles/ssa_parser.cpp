#include "subtitles/ssa_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/embedded_fonts.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {

namespace {

enum class Section { None, ScriptInfo, Styles, Events, Fonts, Other };

// The style fields a cue takes; the text style lives in `run`.
struct Style {
    Run run;
    int alignment = 2;
    Margins margins{10, 10, 10};
    double outlineWidth = 2;
    double shadowDepth = 2;
    BorderStyle borderStyle = BorderStyle::OutlineAndShadow;
};

Style DefaultStyle() {
    Style style;
    style.run.fontName = u"Arial";
    style.run.fontSize = 20;
    style.run.primary = {255, 255, 255, 255};
    style.run.outline = {0, 0, 0, 255};
    style.run.back = {0, 0, 0, 255};
    return style;
}

enum class Field {
    Unknown,
    Name,
    FontName,
    FontSize,
    PrimaryColour,
    OutlineColour,
    BackColour,
    Bold,
    Italic,
    Underline,
    StrikeOut,
    BorderStyle,
    Outline,
    Shadow,
    Alignment,
    MarginL,
    MarginR,
    MarginV,
    Layer,
    Start,
    End,
    StyleName,
    Text,
};

Field FieldNamed(std::string_view name, bool events) {
    struct Entry {
        std::string_view name;
        Field field;
    };
    static constexpr Entry kStyleFields[] = {
        {"name", Field::Name},
        {"fontname", Field::FontName},
        {"fontsize", Field::FontSize},
        {"primarycolour", Field::PrimaryColour},
        {"outlinecolour", Field::OutlineColour},
        {"tertiarycolour", Field::OutlineColour},  // v4's name for it
        {"backcolour", Field::BackColour},
        {"bold", Field::Bold},
        {"italic", Field::Italic},
        {"underline", Field::Underline},
        {"strikeout", Field::StrikeOut},
        {"borderstyle", Field::BorderStyle},
        {"outline", Field::Outline},
        {"shadow", Field::Shadow},
        {"alignment", Field::Alignment},
        {"marginl", Field::MarginL},
        {"marginr", Field::MarginR},
        {"marginv", Field::MarginV},
    };
    static constexpr Entry kEventFields[] = {
        {"layer", Field::Layer},     {"start", Field::Start},     {"end", Field::End},
        {"style", Field::StyleName}, {"marginl", Field::MarginL}, {"marginr", Field::MarginR},
        {"marginv", Field::MarginV}, {"text", Field::Text},
    };
    name = Trim(name);
    if (events) {
        for (const Entry& e : kEventFields) {
            if (EqualsNoCase(name, e.name)) return e.field;
        }
    } else {
        for (const Entry& e : kStyleFields) {
            if (EqualsNoCase(name, e.name)) return e.field;
        }
    }
    return Field::Unknown;
}

// Used when a section has no Format line of its own.
constexpr std::string_view kV4StyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
    "Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "AlphaLevel, Encoding";
constexpr std::string_view kV4PlusStyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding";
constexpr std::string_view kV4EventFormat =
    "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::string_view kV4PlusEventFormat =
    "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

std::vector<Field> ReadFormat(std::string_view list, bool events) {
    std::vector<Field> fields;
    while (true) {
        const std::size_t comma = list.find(',');
        fields.push_back(FieldNamed(list.substr(0, comma), events));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return fields;
}

// Splits into exactly `count` fields, the last taking the rest with its commas.
// False when there are fewer.
bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& out) {
    out.clear();
    while (out.size() + 1 < count) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) {
            out.push_back(line);  // so out.size() says how many there were
            return false;
        }
        out.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    out.push_back(line);
    return out.size() == count;
}

// The longest numeric prefix ("20", "-3.5", "1e" reads 1); nullopt without digits.
std::optional<double> LeadingNumber(std::string_view s) {
    s = Trim(s);
    std::size_t end = 0;
    if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
    while (end < s.size() && IsDigit(s[end])) ++end;
    if (end < s.size() && s[end] == '.') {
        ++end;
        while (end < s.size() && IsDigit(s[end])) ++end;
    }
    double value = 0;
    if (!ParseNumber(s.substr(0, end), value)) return std::nullopt;
    return value;
}

// The whole part of the numeric prefix, within +-1e9.
std::optional<std::int64_t> LeadingInteger(std::string_view s) {
    s = Trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t v = 0;
    if (!ReadDigits(s, pos, v)) {
        // ".5" has no whole part but is a number.
        if (pos < s.size() && s[pos] == '.' && pos + 1 < s.size() && IsDigit(s[pos + 1])) return 0;
        return std::nullopt;
    }
    v = std::min<std::int64_t>(v, 1000000000);
    return negative ? -v : v;
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "&HAABBGGRR&", "&HBBGGRR", "H00FF" or, in v4 styles, a decimal (possibly
// negative) 32-bit value. Leading zeros may be missing; later junk is ignored.
std::optional<std::uint32_t> ReadColourValue(std::string_view s) {
    s = Trim(s);
    while (!s.empty() && s.front() == '&') s.remove_prefix(1);
    std::uint64_t value = 0;
    if (!s.empty() && (s.front() == 'H' || s.front() == 'h')) {
        s.remove_prefix(1);
        std::size_t digits = 0;
        for (; digits < s.size() && HexDigit(s[digits]) >= 0; ++digits) {
            value = ((value << 4) | static_cast<std::uint64_t>(HexDigit(s[digits]))) & 0xFFFFFFFFu;
        }
        if (digits == 0) return std::nullopt;
        return static_cast<std::uint32_t>(value);
    }
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::size_t pos = 0;
    std::int64_t decimal = 0;
    if (!ReadDigits(s, pos, decimal)) return std::nullopt;
    const std::uint64_t bits = static_cast<std::uint64_t>(decimal) & 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(negative ? (0x100000000u - bits) & 0xFFFFFFFFu : bits);
}

// AABBGGRR, where AA is transparency.
Colour ColourOf(std::uint32_t v) {
    return Colour{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
                  static_cast<std::uint8_t>((v >> 16) & 0xFF),
                  static_cast<std::uint8_t>(255 - ((v >> 24) & 0xFF))};
}

// v4's alignment: 1-3 bottom, +4 top, +8 middle.
int NumpadFromLegacy(std::int64_t legacy) {
    if (legacy < 1 || legacy > 11) return 0;
    const int column = static_cast<int>(legacy & 3);
    if (column == 0) return 0;
    if (legacy & 4) return column + 6;
    if (legacy & 8) return column + 3;
    return column;
}

// SSA's booleans are -1/0; v4+ also writes a weight for bold.
bool Truthy(std::int64_t v) { return v == 1 || v == -1 || v >= 700; }

std::string Quoted(std::string_view s) {
    constexpr std::size_t kLongest = 40;
    std::string out = "'";
    if (s.size() > kLongest) {
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;  // whole characters
        out.append(s.substr(0, cut));
        out.append("...");
    } else {
        out.append(s);
    }
    out.push_back('\'');
    return out;
}

// H:MM:SS.CC, tolerant of one- or two-digit fields and of any number of
// fraction digits (read as a decimal fraction of a second).
bool ParseTime(std::string_view s, std::int64_t& ms) {
    s = Trim(s);
    std::size_t pos = 0;
    std::int64_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= s.size() || s[pos] != ':') return false;
            ++pos;
        }
        if (!ReadDigits(s, pos, parts[i])) return false;
    }
    if (parts[0] > 100000 || parts[1] > 100000 || parts[2] > 100000) return false;
    std::int64_t fraction = 0;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        std::int64_t scale = 100;
        while (pos < s.size() && IsDigit(s[pos])) {
            fraction += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
    }
    if (pos != s.size()) return false;
    ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + fraction;
    return true;
}

// The Dialogue fields the text waits for until every style is known.
struct PendingEvent {
    int line = 0;
    int layer = 0;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::string_view style;
    int marginL = 0;
    int marginR = 0;
    int marginV = 0;
    std::string_view text;
};

class Parser {
  public:
    explicit Parser(Document& out) : out_(out) {}

    void Parse(std::string_view text);

  private:
    // A file that is mostly wrong says so in a bounded list.
    void Issue(int line, std::string message) {
        if (issueCount_ < kMaxIssues) {
            out_.issues.push_back({line, std::move(message)});
        } else if (issueCount_ == kMaxIssues) {
            out_.issues.push_back({line, "more problems from here on are not listed"});
        }
        ++issueCount_;
    }
    static constexpr int kMaxIssues = 1000;
    int issueCount_ = 0;

    void ScriptInfoLine(int number, std::string_view key, std::string_view value);
    void StyleLine(int number, std::string_view value);
    void DialogueLine(int number, std::string_view value);
    void FinishPlayRes();
    void FontLine(int number, std::string_view line);
    void FinishFont();
    const Style& StyleNamed(std::string_view name, int line, bool report);
    void BuildCue(const PendingEvent& event);
    void ApplyBlock(std::string_view block, const Style& eventStyle, Cue& cue, bool& positioned,
                    bool& aligned, int line);
    void AppendText(std::string_view text);

    Document& out_;
    Section section_ = Section::None;
    bool legacyStyles_ = false;
    bool sawV4Plus_ = false;
    std::optional<int> playResX_;
    std::optional<int> playResY_;
    std::vector<Field> styleFormat_;
    std::vector<Field> eventFormat_;
    std::vector<std::string_view> fields_;
    std::map<std::string, Style, std::less<>> styles_;
    std::map<std::string, std::string, std::less<>> lowerNames_;  // case-insensitive fallback
    std::string lastStyleName_;
    const Style* lastStyle_ = nullptr;
    Style fallback_ = DefaultStyle();
    std::vector<PendingEvent> events_;
    std::string fontData_;  // the data lines of the font being read
    int fontLine_ = 0;

    // While building one cue's text.
    CueBuilder builder_{Run{}};
    bool drawing_ = false;
};

void Parser::Parse(std::string_view text) {
    out_.scaledBorderAndShadow = false;  // a script that does not say so draws them unscaled
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a mark the caller left in
    LineReader reader(text);
    std::string_view line;
    while (reader.Next(line)) {
        const int number = reader.number();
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
                eventFormat_.clear();
            } else if (EqualsNoCase(name, "Fonts")) {
                section_ = Section::Fonts;
            } else {
                section_ = Section::Other;  // [Graphics], editors' own sections
            }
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
                    StyleLine(number, value);
                }
                break;
            case Section::Events:
                if (EqualsNoCase(key, "Format")) {
                    eventFormat_ = ReadFormat(value, true);
                    if (std::find(eventFormat_.begin(), eventFormat_.end(), Field::Text) ==
                        eventFormat_.end()) {
                        Issue(number,
                              "event Format line has no Text field; using the standard one");
                        eventFormat_.clear();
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
        return a.startMs < b.startMs;
    };
    if (!std::is_sorted(events_.begin(), events_.end(), byStart)) {
        std::stable_sort(events_.begin(), events_.end(), byStart);
    }
    out_.cues.reserve(out_.cues.size() + events_.size());
    for (const PendingEvent& event : events_) BuildCue(event);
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

void Parser::StyleLine(int number, std::string_view value) {
    if (styleFormat_.empty()) {
        styleFormat_ = ReadFormat(legacyStyles_ ? kV4StyleFormat : kV4PlusStyleFormat, false);
    }
    // A style's last field is a number, so a style line splits at every comma.
    if (!SplitFields(value, styleFormat_.size(), fields_)) {
        Issue(number, "Style line has " + std::to_string(fields_.size()) +
                          " fields, its Format line names " + std::to_string(styleFormat_.size()) +
                          "; style ignored");
        return;
    }
    Style style = DefaultStyle();
    std::string name = "Default";
    for (std::size_t i = 0; i < styleFormat_.size(); ++i) {
        const std::string_view f = Trim(fields_[i]);
        auto integer = [&]() { return LeadingInteger(f); };
        auto colour = [&](Colour& target) {
            if (const auto v = ReadColourValue(f)) {
                target = ColourOf(*v);
            } else {
                Issue(number, "style " + Quoted(name) + " has an unreadable colour " + Quoted(f));
            }
        };
        switch (styleFormat_[i]) {
            case Field::Name: {
                std::string_view n = f;
                if (!n.empty() && n.front() == '*') n.remove_prefix(1);  // v4 marks the default so
                name = std::string(n);
                break;
            }
            case Field::FontName:
                if (!f.empty()) {
                    style.run.fontName.clear();
                    AppendUtf16(style.run.fontName, f);
                }
                break;
            case Field::FontSize:
                if (const auto v = LeadingNumber(f); v && *v > 0 && *v < 10000) {
                    style.run.fontSize = *v;
                } else {
                    Issue(number,
                          "style " + Quoted(name) + " has an unusable font size " + Quoted(f));
                }
                break;
            case Field::PrimaryColour:
                colour(style.run.primary);
                break;
            case Field::OutlineColour:
                colour(style.run.outline);
                break;
            case Field::BackColour:
                colour(style.run.back);
                break;
            case Field::Bold:
                style.run.bold = Truthy(integer().value_or(0));
                break;
            case Field::Italic:
                style.run.italic = Truthy(integer().value_or(0));
                break;
            case Field::Underline:
                style.run.underline = Truthy(integer().value_or(0));
                break;
            case Field::StrikeOut:
                style.run.strikeOut = Truthy(integer().value_or(0));
                break;
            case Field::BorderStyle:
                style.borderStyle = integer().value_or(1) == 3 ? BorderStyle::OpaqueBox
                                                               : BorderStyle::OutlineAndShadow;
                break;
            case Field::Outline:
                style.outlineWidth = std::clamp(LeadingNumber(f).value_or(2), 0.0, 1000.0);
                break;
            case Field::Shadow:
                style.shadowDepth = std::clamp(LeadingNumber(f).value_or(2), 0.0, 1000.0);
                break;
            case Field::Alignment: {
                const std::int64_t a = integer().value_or(2);
                const int numpad = legacyStyles_ ? NumpadFromLegacy(a)
                                                 : (a >= 1 && a <= 9 ? static_cast<int>(a) : 0);
                if (numpad != 0) {
                    style.alignment = numpad;
                } else {
                    Issue(number,
                          "style " + Quoted(name) + " has an unknown alignment " + Quoted(f));
                }
                break;
            }
            case Field::MarginL:
                style.margins.left = static_cast<int>(integer().value_or(10));
                break;
            case Field::MarginR:
                style.margins.right = static_cast<int>(integer().value_or(10));
                break;
            case Field::MarginV:
                style.margins.vertical = static_cast<int>(integer().value_or(10));
                break;
            default:
                break;
        }
    }
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    lowerNames_[lower] = name;
    styles_[name] = std::move(style);
    lastStyle_ = nullptr;  // the map may now hold a different style under the cached name
}

void Parser::DialogueLine(int number, std::string_view value) {
    if (eventFormat_.empty())
        eventFormat_ = ReadFormat(sawV4Plus_ ? kV4PlusEventFormat : kV4EventFormat, true);
    if (!SplitFields(value, eventFormat_.size(), fields_)) {
        Issue(number, "Dialogue line has " + std::to_string(fields_.size()) +
                          " fields, its Format line names " + std::to_string(eventFormat_.size()) +
                          "; event skipped");
        return;
    }
    PendingEvent event;
    event.line = number;
    bool haveStart = false;
    bool haveEnd = false;
    for (std::size_t i = 0; i < eventFormat_.size(); ++i) {
        const std::string_view f = fields_[i];
        switch (eventFormat_[i]) {
            case Field::Layer:
                event.layer = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::Start:
                if (!ParseTime(f, event.startMs)) {
                    Issue(number, "unreadable start time " + Quoted(Trim(f)) + "; event skipped");
                    return;
                }
                haveStart = true;
                break;
            case Field::End:
                if (!ParseTime(f, event.endMs)) {
                    Issue(number, "unreadable end time " + Quoted(Trim(f)) + "; event skipped");
                    return;
                }
                haveEnd = true;
                break;
            case Field::StyleName:
                event.style = Trim(f);
                if (event.style.starts_with('*')) event.style.remove_prefix(1);  // v4's "*Default"
                break;
            case Field::MarginL:
                event.marginL = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::MarginR:
                event.marginR = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::MarginV:
                event.marginV = static_cast<int>(LeadingInteger(f).value_or(0));
                break;
            case Field::Text:
                event.text = f;
                break;
            default:
                break;
        }
    }
    if (!haveStart || !haveEnd) {
        Issue(number, "Dialogue line without a start or end time; event skipped");
        return;
    }
    if (event.endMs < event.startMs) {
        Issue(number, "end time before start time; event skipped");
        return;
    }
    events_.push_back(event);
}

const Style& Parser::StyleNamed(std::string_view name, int line, bool report) {
    if (lastStyle_ && name == lastStyleName_) return *lastStyle_;
    const Style* found = nullptr;
    if (const auto it = styles_.find(name); it != styles_.end()) {
        found = &it->second;
    } else {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
        if (const auto l = lowerNames_.find(lower); l != lowerNames_.end()) {
            found = &styles_.find(l->second)->second;
        }
    }
    if (!found) {
        if (report) Issue(line, "unknown style " + Quoted(name) + "; using Default");
        const auto d = styles_.find(std::string_view("Default"));
        found = d != styles_.end() ? &d->second : &fallback_;
    }
    if (report) {
        lastStyleName_ = std::string(name);
        lastStyle_ = found;
    }
    return *found;
}

void Parser::BuildCue(const PendingEvent& event) {
    const Style& style = StyleNamed(event.style, event.line, true);
    Cue cue;
    cue.startMs = event.startMs;
    cue.endMs = event.endMs;
    cue.layer = event.layer;
    cue.alignment = style.alignment;
    // A zero margin in an event means "the style's".
    cue.margins.left = event.marginL != 0 ? event.marginL : style.margins.left;
    cue.margins.right = event.marginR != 0 ? event.marginR : style.margins.right;
    cue.margins.vertical = event.marginV != 0 ? event.marginV : style.margins.vertical;
    cue.outlineWidth = style.outlineWidth;
    cue.shadowDepth = style.shadowDepth;
    cue.borderStyle = style.borderStyle;

    builder_.style() = style.run;
    drawing_ = false;
    bool positioned = false;
    bool aligned = false;
    std::string_view text = event.text;
    while (!text.empty()) {
        const std::size_t open = text.find('{');
        if (open == std::string_view::npos) {
            AppendText(text);
            break;
        }
        const std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            // An unclosed brace is text: better shown than lost.
            AppendText(text);
            break;
        }
        AppendText(text.substr(0, open));
        ApplyBlock(text.substr(open + 1, close - open - 1), style, cue, positioned, aligned,
                   event.line);
        text.remove_prefix(close + 1);
    }
    cue.lines = builder_.Take();
    if (cue.Empty()) return;  // only tags or a drawing: nothing to show, no place to take
    out_.cues.push_back(std::move(cue));
}

void Parser::AppendText(std::string_view text) {
    if (drawing_) return;  // drawing commands, not text
    while (!text.empty()) {
        const std::size_t slash = text.find('\\');
        if (slash == std::string_view::npos || slash + 1 == text.size()) {
            builder_.Append(text);
            return;
        }
        builder_.Append(text.substr(0, slash));
        const char next = text[slash + 1];
        if (next == 'N') {
            builder_.BreakLine();
        } else if (next == 'n') {
            // A soft break breaks only where the renderer does not wrap by itself.
            if (out_.wrapStyle == 2) {
                builder_.BreakLine();
            } else {
                builder_.Append(" ");
            }
        } else if (next == 'h') {
            builder_.AppendChar(0xA0);
        } else {
            builder_.Append(text.substr(slash, 2));
        }
        text.remove_prefix(slash + 2);
    }
}

// One override tag's name and its argument: up to the next backslash, or a
// parenthesised list (which may hold backslashes, as in \t).
struct Tag {
    std::string_view name;
    std::string_view argument;  // without the parentheses
    bool parenthesised = false;
};

// Longer names first where one is a prefix of another.
constexpr std::string_view kTagNames[] = {
    "alpha", "an",    "a",    "bord", "blur", "be", "b",  "clip",  "c",     "fade",  "fad",
    "fax",   "fay",   "fscx", "fscy", "fsp",  "fs", "fn", "frx",   "fry",   "frz",   "fr",
    "fe",    "iclip", "i",    "kf",   "ko",   "k",  "K",  "move",  "org",   "pbo",   "pos",
    "p",     "q",     "r",    "shad", "s",    "t",  "u",  "xbord", "ybord", "xshad", "yshad",
    "1c",    "2c",    "3c",   "4c",   "1a",   "2a", "3a", "4a",
};

// Reads the tag at block[pos] (just after its backslash); advances pos past it.
Tag ReadTag(std::string_view block, std::size_t& pos) {
    Tag tag;
    const std::string_view rest = block.substr(pos);
    for (const std::string_view name : kTagNames) {
        if (rest.starts_with(name)) {
            tag.name = name;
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

// The numbers of a parenthesised list "a, b"; false unless there are exactly `count`.
template <std::size_t N>
bool ReadNumbers(std::string_view list, std::array<double, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        if ((i + 1 < N) != (comma != std::string_view::npos)) return false;
        double v = 0;
        if (!ParseNumber(Trim(list.substr(0, comma)), v)) return false;
        values[i] = v;
        if (comma != std::string_view::npos) list.remove_prefix(comma + 1);
    }
    return true;
}

void Parser::ApplyBlock(std::string_view block, const Style& eventStyle, Cue& cue, bool& positioned,
                        bool& aligned, int line) {
    Run& run = builder_.style();
    std::size_t pos = 0;
    while (pos < block.size()) {
        if (block[pos] != '\\') {
            ++pos;  // comments and stray text inside a block are not shown
            continue;
        }
        ++pos;
        const Tag tag = ReadTag(block, pos);
        const std::string_view name = tag.name;
        const std::string_view arg = Trim(tag.argument);
        auto flag = [&](bool& target, bool styleValue) {
            const std::optional<std::int64_t> v = LeadingInteger(arg);
            target = v ? Truthy(*v) : styleValue;
        };
        auto colour = [&](Colour& target, const Colour& styleValue) {
            if (const auto v = ReadColourValue(arg)) {
                target = Colour{static_cast<std::uint8_t>(*v & 0xFF),
                                static_cast<std::uint8_t>((*v >> 8) & 0xFF),
                                static_cast<std::uint8_t>((*v >> 16) & 0xFF), target.a};
            } else {
                target = Colour{styleValue.r, styleValue.g, styleValue.b, target.a};
            }
        };
        auto alpha = [&](Colour& target, const Colour& styleValue) {
            const auto v = ReadColourValue(arg);
            target.a = v ? static_cast<std::uint8_t>(255 - (*v & 0xFF)) : styleValue.a;
        };
        const Run& base = eventStyle.run;
        if (name == "b") {
            flag(run.bold, base.bold);
        } else if (name == "i") {
            flag(run.italic, base.italic);
        } else if (name == "u") {
            flag(run.underline, base.underline);
        } else if (name == "s") {
            flag(run.strikeOut, base.strikeOut);
        } else if (name == "c" || name == "1c") {
            colour(run.primary, base.primary);
        } else if (name == "3c") {
            colour(run.outline, base.outline);
        } else if (name == "4c") {
            colour(run.back, base.back);
        } else if (name == "alpha") {
            alpha(run.primary, base.primary);
            alpha(run.outline, base.outline);
            alpha(run.back, base.back);
        } else if (name == "1a") {
            alpha(run.primary, base.primary);
        } else if (name == "3a") {
            alpha(run.outline, base.outline);
        } else if (name == "4a") {
            alpha(run.back, base.back);
        } else if (name == "fs") {
            const std::optional<double> v = LeadingNumber(arg);
            run.fontSize = (v && *v > 0 && *v < 10000) ? *v : base.fontSize;
        } else if (name == "fn") {
            if (arg.empty()) {
                run.fontName = base.fontName;
            } else {
                run.fontName.clear();
                AppendUtf16(run.fontName, arg);
            }
        } else if (name == "an" || name == "a") {
            // Only the first alignment of a line counts.
            const std::optional<std::int64_t> v = LeadingInteger(arg);
            const int numpad = !v             ? 0
                               : name == "an" ? (*v >= 1 && *v <= 9 ? static_cast<int>(*v) : 0)
                                              : NumpadFromLegacy(*v);
            if (numpad != 0 && !aligned) {
                cue.alignment = numpad;
                aligned = true;
            }
        } else if (name == "pos") {
            std::array<double, 2> xy{};
            if (!tag.parenthesised || !ReadNumbers(tag.argument, xy)) {
                Issue(line, "\\pos needs two numbers: " + Quoted(tag.argument));
            } else if (!positioned) {  // the first \pos counts, like the first \an
                cue.position = Point{xy[0], xy[1]};
                positioned = true;
            }
        } else if (name == "fad") {
            std::array<double, 2> fades{};
            if (!tag.parenthesised || !ReadNumbers(tag.argument, fades)) {
                Issue(line, "\\fad needs two numbers: " + Quoted(tag.argument));
            } else {
                const double longest = static_cast<double>(cue.endMs - cue.startMs);
                cue.fadeInMs = static_cast<std::int64_t>(std::clamp(fades[0], 0.0, longest));
                cue.fadeOutMs = static_cast<std::int64_t>(std::clamp(fades[1], 0.0, longest));
            }
        } else if (name == "r") {
            // \r alone: the line's own style; \rName: that style.
            run = arg.empty() ? base : StyleNamed(arg, line, false).run;
        } else if (name == "p") {
            drawing_ = LeadingInteger(arg).value_or(0) > 0;
        }
        // Everything else (\t, \move, \clip, \k, \bord, \fscx, ...) is not drawn by us.
    }
}

}  // namespace

void ParseSubStationAlpha(std::string_view text, Document& out) {
    Parser parser(out);
    parser.Parse(text);
}

}  // namespace subtitles
