#include "subtitles/srt_parser.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "subtitles/cue_builder.h"
#include "subtitles/markup.h"
#include "subtitles/srt_markup.h"
#include "subtitles/text_scan.h"

namespace subtitles {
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

// The text lines of the cue being read. They lie back to back in the file, so
// they are kept as where the first that is not blank starts and where the last
// that is not blank ends, with what it takes to drop the last line (a cue
// number before the next timing line). A value, so the line loop keeps it in
// registers.
struct CueLines {
    const char* textBegin = nullptr;
    const char* textEnd = nullptr;  // null: no line that is not blank
    const char* endBeforeLast = nullptr;
    std::string_view last;
    bool lastBlank = false;
    bool blankBeforeLast = false;
    unsigned ends = 0;         // the LineEnd of every line taken
    bool markDropped = false;  // a line lost a byte-order mark

    void Take(std::string_view line, LineEnd lineEnd, bool dropped) {
        const bool blank = line.empty() || (IsSpace(line[0]) && Trim(line).empty());
        blankBeforeLast = lastBlank;
        endBeforeLast = textEnd;
        if (!blank) {
            if (!textEnd) textBegin = line.data();
            textEnd = line.data() + line.size();
        }
        last = line;
        lastBlank = blank;
        ends |= lineEnd;
        markDropped |= dropped;
    }

    // The line just before a timing line is its cue's number, when it is one:
    // the blank line before it may be missing.
    void DropTrailingNumber() {
        if (IsIndexLine(last) || (blankBeforeLast && IsStrayNumberLine(last))) {
            textEnd = endBeforeLast;  // such a line is never blank
        }
    }
};

struct PendingCue {
    int timingLine = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::string joined;  // reused from cue to cue
    // Every cue starts in the plain style; both are kept, not built per cue,
    // and the style is found by its index, not compared.
    RunStyle plain;
    TagStyle tags{plain};
    std::uint32_t plainIndex = 0;
};

// Copies the text lines to pending.joined with '\n' between them, each without
// its byte-order mark, as they were taken (text starts after the first one's).
std::string_view JoinLines(std::string_view text, PendingCue& pending) {
    pending.joined.clear();
    LineReader reader(text);
    std::string_view line;
    bool first = true;
    while (reader.Next(line)) {
        if (!first) {
            SkipUtf8Bom(line);
            pending.joined += '\n';
        }
        pending.joined += line;
        first = false;
    }
    return pending.joined;
}

void FinishCue(PendingCue& pending, CueLines lines, CueBuilder& builder, Document& out) {
    if (pending.end < pending.start) {
        AddIssue(out, pending.timingLine, "the cue ends before it starts; left out");
        return;
    }
    Cue cue;
    cue.startMs = pending.start;
    cue.endMs = pending.end;
    builder.UseStyle(pending.plainIndex, 0);
    pending.tags.Reset();
    // Blank lines around the text are layout slips, not lines to show.
    if (lines.textEnd) {
        const std::string_view text(lines.textBegin,
                                    static_cast<std::size_t>(lines.textEnd - lines.textBegin));
        const unsigned ends = lines.ends;
        if (lines.markDropped || (ends & (ends - 1)) != 0) {
            AppendSubRipMarkup(JoinLines(text, pending), kLfBreak, builder, pending.tags,
                               cue.alignment);
        } else {
            AppendSubRipMarkup(text,
                               ends == kCrLf ? kCrLfBreak
                               : ends == kCr ? kCrBreak
                                             : kLfBreak,
                               builder, pending.tags, cue.alignment);
        }
    }
    builder.Finish(cue);
    out.cues.push_back(cue);
}

// A timing line starts with a digit, after blanks, and has at least eight
// bytes ("0:0->0:1"): a cue's number has fewer.
bool MayBeTiming(std::string_view line) {
    return line.size() >= 8 && (IsDigit(line[0]) || IsSpace(line[0]));
}

}  // namespace

void ParseSubRip(std::string_view text, Document& out) {
    out = Document{};
    out.format = SubtitleFormat::SubRip;
    ReserveFor(text.size(), out);
    SkipUtf8Bom(text);

    LineReader reader(text);
    std::string_view line;
    LineEnd lineEnd = kNoEnd;
    PendingCue pending;
    CueLines lines;
    CueBuilder builder(out, pending.plain);
    pending.plainIndex = builder.InternStyle();
    bool open = false;
    bool reportedStray = false;
    while (reader.Next(line, lineEnd)) {
        // Files joined end to end carry the second one's mark mid-text.
        const std::size_t length = line.size();
        SkipUtf8Bom(line);
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (MayBeTiming(line) && ParseSubRipTiming(line, start, end)) {
            if (open) {
                lines.DropTrailingNumber();
                FinishCue(pending, lines, builder, out);
            }
            pending.timingLine = reader.number();
            pending.start = start;
            pending.end = end;
            lines = CueLines{};
            open = true;
            continue;
        }
        if (open) {
            lines.Take(line, lineEnd, line.size() != length);
            continue;
        }
        if (Trim(line).empty() || IsIndexLine(line)) continue;
        if (!reportedStray) {
            AddIssue(out, reader.number(), "text outside a cue; skipped");
            reportedStray = true;
        }
    }
    if (open) FinishCue(pending, lines, builder, out);
}

}  // namespace subtitles
