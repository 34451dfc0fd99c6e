#include "subtitles/srt_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "subtitles/cue_builder.h"
#include "subtitles/markup.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

// Some files write the timestamps' colons and commas in their fullwidth forms
// (U+FF1A, U+FF0C); copies the line with ASCII ones, or false when it has none.
bool NarrowFullwidthPunctuation(std::string_view line, std::string& out) {
    if (line.find("\xEF\xBC") == std::string_view::npos) return false;
    out.clear();
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.substr(i, 3) == "\xEF\xBC\x9A") {
            out += ':';
            i += 2;
        } else if (line.substr(i, 3) == "\xEF\xBC\x8C") {
            out += ',';
            i += 2;
        } else {
            out += line[i];
        }
    }
    return true;
}

bool ParseNarrowTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    std::size_t pos = 0;
    if (!ReadClockTime(line, pos, start)) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    // "-->" as written, and the "->", "- >" and "-- >" of hand-made files.
    const std::size_t dashes = pos;
    while (pos < line.size() && line[pos] == '-') ++pos;
    if (pos == dashes) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '>') return false;
    ++pos;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    return ReadClockTime(line, pos, end);
}

// "hh:mm:ss,mmm" (or '.') at p, as nearly every file writes it.
bool ReadCanonicalClock(const char* p, std::int64_t& ms) {
    const auto digit = [&](int i) { return static_cast<unsigned>(p[i] - '0') <= 9; };
    if (!(digit(0) && digit(1) && p[2] == ':' && digit(3) && digit(4) && p[5] == ':' && digit(6) &&
          digit(7) && (p[8] == ',' || p[8] == '.') && digit(9) && digit(10) && digit(11))) {
        return false;
    }
    const auto two = [&](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
    ms = ((two(0) * 60 + two(3)) * 60 + two(6)) * std::int64_t{1000} + (p[9] - '0') * 100 +
         (p[10] - '0') * 10 + (p[11] - '0');
    return true;
}

// "00:00:01,000 --> 00:00:02,500" exactly, read in one go; anything else is
// left to the general reader, which reads the same times from it.
bool ParseCanonicalTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    constexpr std::size_t kLength = 29;
    if (line.size() < kLength || line.substr(12, 5) != " --> ") return false;
    if (line.size() > kLength && IsDigit(line[kLength])) return false;  // more fraction digits
    return ReadCanonicalClock(line.data(), start) && ReadCanonicalClock(line.data() + 17, end);
}

}  // namespace

// "00:00:01,000 --> 00:00:02,500" with anything after the end time (some
// files carry "X1:... Y2:..." box coordinates there).
bool ParseSubRipTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    line = Trim(line);
    if (line.empty() || !IsDigit(line[0])) return false;  // most lines: text
    if (ParseCanonicalTiming(line, start, end)) return true;
    std::size_t digits = 1;
    while (digits < line.size() && IsDigit(line[digits])) ++digits;
    if (digits == line.size()) return false;  // a cue's number
    if (ParseNarrowTiming(line, start, end)) return true;
    std::string narrow;
    return NarrowFullwidthPunctuation(line, narrow) && ParseNarrowTiming(narrow, start, end);
}

namespace {

bool IsIndexLine(std::string_view line) {
    line = Trim(line);
    if (line.empty()) return false;
    for (const char c : line) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// A line of digits and signs without a letter ("-5", "2.2", "12a" is not one):
// after a blank line and just before a timing line it is a mistyped cue number.
bool IsStrayNumberLine(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.size() > 12) return false;
    bool digit = false;
    for (const char c : line) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c != '-' && c != '+' && c != '.' && c != ',' && c != ' ') {
            return false;
        }
    }
    return digit;
}

void ApplyTag(const MarkupTag& tag, TagStyle& state, RunStyle& style) {
    const std::string_view name = tag.name;
    if (name.size() == 1 && (AsciiLower(name[0]) == 'b' || AsciiLower(name[0]) == 'i' ||
                             AsciiLower(name[0]) == 'u' || AsciiLower(name[0]) == 's')) {
        state.Toggle(AsciiLower(name[0]), tag.closing);
    } else if (EqualsNoCase(name, "font")) {
        if (tag.closing) {
            state.Pop();
        } else {
            std::optional<Colour> colour;
            if (const auto value = FindAttribute(tag.attributes, "color"))
                colour = ParseHtmlColour(*value);
            std::optional<std::u16string> face;
            if (const auto value = FindAttribute(tag.attributes, "face");
                value && !Trim(*value).empty()) {
                face.emplace();
                AppendUtf16(*face, Trim(*value));
            }
            state.Push(colour, std::move(face));
        }
    } else {
        return;  // unknown tags only disappear
    }
    state.ApplyTo(style);
}

// {\an8} and friends: the alignment is honoured, everything else in the block
// is dropped. Returns the alignment found, or 0.
int ReadOverrideBlock(std::string_view block) {
    int alignment = 0;
    for (std::size_t i = 0; i + 3 < block.size(); ++i) {
        if (block[i] == '\\' && block[i + 1] == 'a' && block[i + 2] == 'n' && block[i + 3] >= '1' &&
            block[i + 3] <= '9') {
            alignment = block[i + 3] - '0';
        }
    }
    return alignment;
}

// The bytes that may start markup; everything else is copied in runs.
constexpr StopBytes kSpecial("<{&\n");

// A tag or override block may run across one line break ("<font\ncolor=...>"),
// but not across another tag or a whole line of text. Asked of text[from, to)
// with from moving forward, it answers without rescanning the text.
class SpanCheck {
  public:
    explicit SpanCheck(std::string_view text)
        : tag_(text, '<'), end_(text, '\n'), next_(text, '\n') {}

    bool Plausible(std::size_t from, std::size_t to) {
        if (tag_.From(from) < to) return false;
        const std::size_t lineEnd = end_.From(from);
        return lineEnd >= to || next_.From(lineEnd + 1) >= to;
    }

  private:
    NextOf tag_;
    NextOf end_;
    NextOf next_;
};

// The cue's text with '\n' between its lines.
void AppendMarkup(std::string_view text, CueBuilder& builder, TagStyle& state, int& alignment) {
    NextOf tagClose(text, '>');
    NextOf blockClose(text, '}');
    SpanCheck span(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos += builder.AppendUntil(text.substr(pos), kSpecial);
        if (pos >= text.size()) break;
        const char c = text[pos];
        if (c == '\n') {
            builder.BreakLine();
            ++pos;
            continue;
        }
        if (c == '<') {
            MarkupTag tag;
            std::size_t end = pos;
            if (ReadMarkupTag(text, end, tag, tagClose) &&
                span.Plausible(static_cast<std::size_t>(tag.attributes.data() - text.data()),
                               end - 1)) {
                ApplyTag(tag, state, builder.style());
                pos = end;
                continue;
            }
        } else if (c == '{') {
            const std::size_t close = blockClose.From(pos);
            if (pos + 1 < text.size() && text[pos + 1] == '\\' && close != std::string_view::npos &&
                span.Plausible(pos, close)) {
                if (const int an = ReadOverrideBlock(text.substr(pos, close - pos))) alignment = an;
                pos = close + 1;
                continue;
            }
        } else if (const char32_t code = ReadCharacterReference(text, pos)) {
            builder.AppendChar(code);
            continue;
        }
        builder.Append(text.substr(pos, 1));
        ++pos;
    }
}

struct PendingCue {
    int timingLine = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<std::string_view> text;
    std::string joined;  // reused from cue to cue
    // Every cue starts in the plain style; both are kept, not built per cue,
    // and the style is found by its index, not compared.
    RunStyle plain;
    TagStyle tags{plain};
    std::uint32_t plainIndex = 0;
};

void FinishCue(PendingCue& pending, CueBuilder& builder, Document& out) {
    // Blank lines around the text are layout slips, not lines to show.
    while (!pending.text.empty() && Trim(pending.text.back()).empty()) pending.text.pop_back();
    std::size_t first = 0;
    while (first < pending.text.size() && Trim(pending.text[first]).empty()) ++first;
    if (pending.end < pending.start) {
        AddIssue(out, pending.timingLine, "the cue ends before it starts; left out");
        return;
    }
    Cue cue;
    cue.startMs = pending.start;
    cue.endMs = pending.end;
    builder.UseStyle(pending.plainIndex, 0);
    pending.tags.Reset();
    std::string_view text;
    if (pending.text.size() - first == 1) {
        text = pending.text[first];
    } else if (pending.text.size() > first) {
        pending.joined.clear();
        for (std::size_t i = first; i < pending.text.size(); ++i) {
            if (i > first) pending.joined += '\n';
            pending.joined += pending.text[i];
        }
        text = pending.joined;
    }
    AppendMarkup(text, builder, pending.tags, cue.alignment);
    builder.Finish(cue);
    out.cues.push_back(cue);
}

}  // namespace

void ParseSubRip(std::string_view text, Document& out) {
    out = Document{};
    out.format = SubtitleFormat::SubRip;
    ReserveFor(text.size(), out);
    SkipUtf8Bom(text);

    LineReader reader(text);
    std::string_view line;
    PendingCue pending;
    CueBuilder builder(out, pending.plain);
    pending.plainIndex = builder.InternStyle();
    bool open = false;
    bool reportedStray = false;
    while (reader.Next(line)) {
        // Files joined end to end carry the second one's mark mid-text.
        SkipUtf8Bom(line);
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (ParseSubRipTiming(line, start, end)) {
            if (open) {
                // The line just before a timing line is its cue's number, when it
                // is one: the blank line before it may be missing.
                const std::vector<std::string_view>& lines = pending.text;
                if (!lines.empty() &&
                    (IsIndexLine(lines.back()) ||
                     (lines.size() >= 2 && Trim(lines[lines.size() - 2]).empty() &&
                      IsStrayNumberLine(lines.back())))) {
                    pending.text.pop_back();
                }
                FinishCue(pending, builder, out);
            }
            pending.timingLine = reader.number();
            pending.start = start;
            pending.end = end;
            pending.text.clear();
            open = true;
            continue;
        }
        if (open) {
            pending.text.push_back(line);
            continue;
        }
        if (Trim(line).empty() || IsIndexLine(line)) continue;
        if (!reportedStray) {
            AddIssue(out, reader.number(), "text outside a cue; skipped");
            reportedStray = true;
        }
    }
    if (open) FinishCue(pending, builder, out);
}

}  // namespace subtitles
