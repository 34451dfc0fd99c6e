/*
 * Reads frame-numbered subtitle lines in two passes. The first collects each line's frames and
 * text and settles the frame rate; the second turns frames into milliseconds and builds the text.
 * Two passes are needed because an open-ended cue takes its end from the one after it. Within a
 * cue, control codes change a line style or a cue style, and the two are merged into the builder's
 * style before more text is appended. Lines that cannot be used are reported as issues and
 * skipped.
 */
#include "subtitles/microdvd_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

constexpr std::int64_t kOpenEndFallbackMs = 3000;
constexpr std::int64_t kMaxFrame = 1'000'000'000;  // about a year at 30 fps

// "{123}" at line[pos]; an empty "{}" when allowEmpty, then frame is -1.
bool ReadFrame(std::string_view line, std::size_t& pos, std::int64_t& frame, bool allowEmpty) {
    // pos and frame are written only on success, so after a failure the caller's position still
    // stands at the brace.
    if (pos >= line.size() || line[pos] != '{') return false;
    std::size_t at = pos + 1;
    while (at < line.size() && IsSpace(line[at])) ++at;
    std::int64_t value = -1;
    if (!ReadDigits(line, at, value)) {
        if (!allowEmpty) return false;
        // Marks the empty form whatever the failed read left in value. Braces holding something
        // else, as in "{abc}", still fail at the '}' test below.
        value = -1;
    }
    while (at < line.size() && IsSpace(line[at])) ++at;
    if (at >= line.size() || line[at] != '}') return false;
    // The cap keeps toMs in range: 1,000,000,000 frames at the lowest rate of 1 fps are 10^12 ms,
    // which fits 64 bits easily.
    frame = value < 0 ? -1 : std::min(value, kMaxFrame);
    pos = at + 1;
    return true;
}

// What the codes met so far have set. Codes only switch flags on; a line's flags go away when
// BuildText replaces the whole object at a '|'.
struct Style {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hasColour = false;
    Colour colour;
    std::optional<std::uint32_t> font;  // index into the document's fontNames
};

// "{y:i,b}", "{c:$0000FF}", "{f:Arial}": a code changes style; others are
// dropped. Returns false when the braces hold no code, so they are text.
bool ReadControlCode(std::string_view text, std::size_t& pos, NextOf& closer, Style& lineStyle,
                     Style& cueStyle, CueBuilder& builder) {
    // The shortest code is four characters, "{y:}", so anything shorter left in the text is not
    // one. This bound also covers the reads at pos + 1 and pos + 2.
    if (pos + 3 >= text.size() || text[pos + 2] != ':') return false;
    const char letter = text[pos + 1];
    if (!((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z'))) return false;
    const std::size_t close = closer.From(pos);
    if (close == std::string_view::npos) return false;
    // In "{c:$0000FF}" at pos 0 the '}' is at 10, so 10 - 0 - 3 = 7 characters remain: "$0000FF".
    const std::string_view value = Trim(text.substr(pos + 3, close - pos - 3));
    // The letter's case picks the scope, upper for the cue and lower for the line; from here on it
    // no longer matters.
    Style& style = (letter >= 'A' && letter <= 'Z') ? cueStyle : lineStyle;
    switch (AsciiLower(letter)) {
        case 'y':
            for (const char c : value) {
                switch (AsciiLower(c)) {
                    case 'b':
                        style.bold = true;
                        break;
                    case 'i':
                        style.italic = true;
                        break;
                    case 'u':
                        style.underline = true;
                        break;
                    case 's':
                        style.strike = true;
                        break;
                    default:
                        break;
                }
            }
            break;
        case 'c':
            if (value.size() == 7 && value[0] == '$') {
                std::uint32_t bgr = 0;
                bool ok = true;
                for (std::size_t i = 1; i < 7; ++i) {
                    const char h = AsciiLower(value[i]);
                    const int digit = IsDigit(h)               ? h - '0'
                                      : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                               : -1;
                    if (digit < 0) ok = false;
                    // A bad digit counts as 0 only to let the loop run on; ok then keeps the
                    // colour from being set.
                    bgr = bgr * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
                }
                if (ok) {
                    style.hasColour = true;
                    // The digits run blue, green, red, so red is the lowest byte: "$0000FF" gives
                    // red 255, green 0, blue 0.
                    style.colour =
                        Colour{static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8),
                               static_cast<std::uint8_t>(bgr >> 16), 255};
                }
            }
            break;
        case 'f':
            if (!value.empty()) style.font = builder.InternFontName(value);
            break;
        default:
            break;
    }
    // Reached for unknown letters and unusable values too, so such a code disappears from the text
    // without any effect.
    pos = close + 1;
    return true;
}

// Bold, italic, underline and strike hold when either scope sets them. Colour and font have a
// single value, so the line's goes before the cue's, and the cue's before the base's.
void ApplyStyle(const Style& line, const Style& cue, const RunStyle& base, RunStyle& run) {
    run.weight = line.bold || cue.bold ? 700 : base.weight;
    run.italic = line.italic || cue.italic;
    run.underline = line.underline || cue.underline;
    run.strikeOut = line.strike || cue.strike;
    run.primary = line.hasColour ? line.colour : cue.hasColour ? cue.colour : base.primary;
    run.font = line.font.value_or(cue.font.value_or(base.font));
}

void BuildText(std::string_view text, CueBuilder& builder) {
    const RunStyle base;
    // The builder is shared by all cues, so its style is put back here; otherwise the last cue's
    // codes would carry over into this one.
    builder.style() = base;
    Style cueStyle;
    Style lineStyle;
    NextOf closer(text, '}');
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t plain = pos;
        while (plain < text.size() && text[plain] != '|' && text[plain] != '{') ++plain;
        builder.Append(text.substr(pos, plain - pos));
        pos = plain;
        if (pos >= text.size()) break;
        if (text[pos] == '|') {
            builder.BreakLine();
            // A line break ends lower-case codes but not upper-case ones: in "{y:i}a|b" only a is
            // italic, in "{Y:i}a|b" both are.
            lineStyle = Style{};
            ApplyStyle(lineStyle, cueStyle, base, builder.style());
            ++pos;
            continue;
        }
        if (ReadControlCode(text, pos, closer, lineStyle, cueStyle, builder)) {
            ApplyStyle(lineStyle, cueStyle, base, builder.style());
            continue;
        }
        // This '{' opens no code, so it is kept as text. Stepping over it is also what moves the
        // loop on, as the scan above stops at every '{'.
        builder.Append(text.substr(pos, 1));
        ++pos;
    }
}

// One accepted line, held until the rate and the following cue are known. text is a view into the
// parser's input.
struct RawCue {
    int line = 0;
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;  // -1: until the next cue
    std::string_view text;
};

}  // namespace

void ParseMicroDvd(std::string_view text, double frameRate, Document& out) {
    out = Document{};
    out.format = SubtitleFormat::MicroDvd;
    SkipUtf8Bom(text);
    ReserveFor(text.size(), out);

    std::vector<RawCue> raw;
    LineReader reader(text);
    std::string_view line;
    // Rates outside 1..1000 fps are no video's; they would only overflow the times.
    const auto plausible = [](double fps) { return fps >= 1 && fps <= 1000; };
    // A NaN fails both comparisons in plausible, so it falls back to the default as well.
    double rate = plausible(frameRate) ? frameRate : kDefaultMicroDvdFrameRate;
    bool beforeCues = true;  // a rate line may follow a title or comments, not a cue
    while (reader.Next(line)) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty()) continue;
        RawCue cue;
        cue.line = reader.number();
        std::size_t pos = 0;
        if (!ReadFrame(trimmed, pos, cue.startFrame, false) ||
            !ReadFrame(trimmed, pos, cue.endFrame, true)) {
            AddIssue(out, cue.line, "not a MicroDVD line; skipped");
            continue;
        }
        cue.text = trimmed.substr(pos);
        // Frames of 0 or 1 in both places may mark a rate line, but an empty end, which is -1,
        // does not. When the text is no plausible number, as in "{0}{0}Hello", the line goes on as
        // an ordinary cue.
        if (beforeCues && cue.startFrame <= 1 && cue.endFrame >= 0 && cue.endFrame <= 1) {
            // "{1}{1}23.976": the file's own frame rate, not a cue.
            double fileRate = 0;
            if (ParseNumber(cue.text, fileRate) && plausible(fileRate)) {
                rate = fileRate;
                continue;
            }
        }
        beforeCues = false;
        raw.push_back(cue);
    }

    // Copies rate, so it must be made after the loop above has settled it. At 25 fps frame 100 is
    // 4000 ms; at 23.976 it is 4170.8, rounded to 4171.
    const auto toMs = [rate](std::int64_t frame) {
        return static_cast<std::int64_t>(std::llround(static_cast<double>(frame) * 1000.0 / rate));
    };
    out.cues.reserve(raw.size());
    CueBuilder builder(out, RunStyle{});
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const RawCue& r = raw[i];
        Cue cue;
        cue.startMs = toMs(r.startFrame);
        if (r.endFrame >= 0) {
            cue.endMs = toMs(r.endFrame);
        } else if (i + 1 < raw.size() && raw[i + 1].startFrame >= r.startFrame) {
            // The next cue is the next one in the file, not in time. If it starts earlier than
            // this one it cannot serve as an end, and the fixed length below is used.
            cue.endMs = toMs(raw[i + 1].startFrame);
        } else {
            cue.endMs = cue.startMs + kOpenEndFallbackMs;
        }
        // Equal times pass, so a cue of no length is kept. The test comes before BuildText, so a
        // cue left out puts no text in the builder.
        if (cue.endMs < cue.startMs) {
            AddIssue(out, r.line, "the cue ends before it starts; left out");
            continue;
        }
        BuildText(r.text, builder);
        // Finish gets the cue before push_back, which stores a copy that later changes to this
        // local would not reach.
        builder.Finish(cue);
        out.cues.push_back(cue);
    }
}

}  // namespace subtitles
