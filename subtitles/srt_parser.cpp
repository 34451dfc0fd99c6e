#include "subtitles/srt_parser.h"

#include <array>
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

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

// "00:00:01,000 --> 00:00:02,500" with anything after the end time (some
// files carry "X1:... Y2:..." box coordinates there).
bool ParseSubRipTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
    line = Trim(line);
    std::size_t pos = 0;
    if (!ReadClockTime(line, pos, start)) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    const std::size_t dashes = pos;
    while (pos < line.size() && line[pos] == '-') ++pos;
    if (pos - dashes < 2 || pos >= line.size() || line[pos] != '>') return false;
    ++pos;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    return ReadClockTime(line, pos, end);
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

void ApplyTag(const MarkupTag& tag, TagStyle& state, Run& style) {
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
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> table{};
    table['<'] = table['{'] = table['&'] = true;
    return table;
}();

bool IsSpecial(char c) { return kSpecial[static_cast<unsigned char>(c)]; }

void AppendMarkupLine(std::string_view line, CueBuilder& builder, TagStyle& state, int& alignment) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t plain = pos;
        while (plain < line.size() && !IsSpecial(line[plain])) ++plain;
        builder.Append(line.substr(pos, plain - pos));
        pos = plain;
        if (pos >= line.size()) break;
        const char c = line[pos];
        if (c == '<') {
            MarkupTag tag;
            if (ReadMarkupTag(line, pos, tag)) {
                ApplyTag(tag, state, builder.style());
                continue;
            }
        } else if (c == '{') {
            const std::size_t close = line.find('}', pos);
            if (pos + 1 < line.size() && line[pos + 1] == '\\' && close != std::string_view::npos) {
                if (const int an = ReadOverrideBlock(line.substr(pos, close - pos))) alignment = an;
                pos = close + 1;
                continue;
            }
        } else if (const char32_t code = ReadCharacterReference(line, pos)) {
            builder.AppendChar(code);
            continue;
        }
        builder.Append(line.substr(pos, 1));
        ++pos;
    }
}

struct PendingCue {
    int timingLine = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::vector<std::string_view> text;
};

void FinishCue(PendingCue& pending, Document& out) {
    while (!pending.text.empty() && Trim(pending.text.back()).empty()) pending.text.pop_back();
    if (pending.end < pending.start) {
        AddIssue(out, pending.timingLine, "the cue ends before it starts; left out");
        return;
    }
    Cue cue;
    cue.startMs = pending.start;
    cue.endMs = pending.end;
    CueBuilder builder{Run{}};
    TagStyle state(builder.style());
    for (std::size_t i = 0; i < pending.text.size(); ++i) {
        if (i > 0) builder.BreakLine();
        AppendMarkupLine(pending.text[i], builder, state, cue.alignment);
    }
    cue.lines = builder.Take();
    out.cues.push_back(std::move(cue));
}

}  // namespace

void ParseSubRip(std::string_view text, Document& out) {
    out = Document{};
    out.format = SubtitleFormat::SubRip;
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());

    LineReader reader(text);
    std::string_view line;
    PendingCue pending;
    bool open = false;
    bool reportedStray = false;
    while (reader.Next(line)) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (ParseSubRipTiming(line, start, end)) {
            if (open) {
                // The line just before a timing line is its cue's number, when it
                // is one: the blank line before it may be missing.
                if (!pending.text.empty() && IsIndexLine(pending.text.back())) {
                    pending.text.pop_back();
                }
                FinishCue(pending, out);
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
    if (open) FinishCue(pending, out);
}

}  // namespace subtitles
