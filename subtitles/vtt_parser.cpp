/*
 * Turns WebVTT text into a document of styled, placed cues, reading it line by line in a single
 * pass. ParseWebVtt splits the text into blocks, skips notes, styles and regions, and for a cue
 * reads the timing line first and then its text. The text goes through AppendCueText, which sends
 * plain stretches to the cue builder and lets tags change the builder's current style. Box
 * settings are gathered into a CueSettings and only then converted to alignment, margins and an
 * anchor point, because their defaults depend on each other. A timing line met too early is
 * carried over to the next round of the main loop, and bad blocks are recorded as issues while
 * parsing goes on.
 */
#include "subtitles/vtt_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "subtitles/cue_builder.h"
#include "subtitles/markup.h"
#include "subtitles/text_scan.h"

namespace subtitles {
namespace {

// A line of cue text is 5.33% of the video's height in WebVTT's rendering rules.
constexpr double kLineHeightShare = 0.0533;

// "WORD" alone or followed by a space or tab, as block keywords must be.
bool StartsWithWord(std::string_view line, std::string_view word) {
    // Once starts_with holds and the sizes differ, the line is longer than the word, so the index
    // is in range. "NOTES" is refused, "NOTE x" accepted.
    return line.starts_with(word) &&
           (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t');
}

enum class Edge { Start, Centre, End };

// Plain fields rather than optionals: what is unset is said by the kinds and flags.
struct CueSettings {
    enum class Line { Auto, Percent, Number } line = Line::Auto;
    // Read according to the kind above: 0 to 100 for Percent, a whole line count from -1000 to
    // 1000 for Number, not at all for Auto.
    double lineValue = 0;
    Edge lineAlign = Edge::Start;
    bool hasPosition = false;
    double position = 0;
    bool hasPositionAlign = false;
    // Counts only with its flag set; otherwise the text alignment takes its place.
    Edge positionAlign = Edge::Centre;
    bool hasSize = false;
    // Takes part in the layout even when hasSize is false, where it means the full width before it
    // is cut to fit.
    double size = 100;
    Edge textAlign = Edge::Centre;  // start/left, center, end/right (left to right text)
};

// Gives a value from 0 to 100, both ends allowed. A missing percent sign is a refusal, which lets
// the line setting tell "10%" from the line number "10".
std::optional<double> ParsePercent(std::string_view value) {
    if (!value.ends_with('%')) return std::nullopt;
    double percent = 0;
    if (!ParseNumber(value.substr(0, value.size() - 1), percent) || percent < 0 || percent > 100) {
        return std::nullopt;
    }
    return percent;
}

std::optional<Edge> ParseEdge(std::string_view value) {
    if (value == "start" || value == "left" || value == "line-left") return Edge::Start;
    if (value == "center" || value == "middle") return Edge::Centre;
    if (value == "end" || value == "right" || value == "line-right") return Edge::End;
    return std::nullopt;
}

// Reads settings separated by spaces: "line:10%,end" gives the name "line", the value "10%" and
// the extra "end". Unknown names and unusable values leave the fields as they were, and a later
// setting overrides an earlier one of the same name.
void ParseSettings(std::string_view text, CueSettings& settings) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        const std::size_t begin = pos;
        while (pos < text.size() && !IsSpace(text[pos])) ++pos;
        const std::string_view setting = text.substr(begin, pos - begin);
        const std::size_t colon = setting.find(':');
        // Also taken after trailing spaces, where the setting is empty; pos is then at the end and
        // the loop stops.
        if (colon == std::string_view::npos) continue;
        const std::string_view name = setting.substr(0, colon);
        std::string_view value = setting.substr(colon + 1);
        std::string_view extra;
        if (const std::size_t comma = value.find(','); comma != std::string_view::npos) {
            extra = value.substr(comma + 1);
            value = value.substr(0, comma);
        }
        if (name == "line") {
            if (const auto percent = ParsePercent(value)) {
                settings.line = CueSettings::Line::Percent;
                settings.lineValue = *percent;
            } else if (std::int64_t number = 0; ParseInteger(value, number)) {
                // The clamp bounds the line count before it is multiplied into a margin and
                // rounded to int.
                settings.line = CueSettings::Line::Number;
                settings.lineValue =
                    static_cast<double>(std::clamp<std::int64_t>(number, -1000, 1000));
            }
            // Without a comma extra is empty, matches no edge name and leaves the alignment alone.
            if (const auto edge = ParseEdge(extra)) settings.lineAlign = *edge;
        } else if (name == "position") {
            if (const auto percent = ParsePercent(value)) {
                settings.hasPosition = true;
                settings.position = *percent;
            }
            // Independent of the percent before it: an alignment is taken even where the position
            // itself was refused.
            if (const auto edge = ParseEdge(extra)) {
                settings.hasPositionAlign = true;
                settings.positionAlign = *edge;
            }
        } else if (name == "size") {
            if (const auto percent = ParsePercent(value)) {
                settings.hasSize = true;
                settings.size = *percent;
            }
        } else if (name == "align") {
            if (const auto edge = ParseEdge(value)) settings.textAlign = *edge;
        }
        // vertical and region have no equivalent here.
    }
}

// Columns of a numeric keypad's bottom row: 1 left, 2 centre, 3 right.
int Column(Edge edge) { return edge == Edge::Start ? 1 : edge == Edge::Centre ? 2 : 3; }

// WebVTT places a box: its width (size) and where it sits (position) in percent
// of the video, the text aligned within it, and its line from the top or the
// bottom. Here that becomes the alignment, the left and right margins, and for
// a line in percent the anchor point.
void ApplySettings(const CueSettings& settings, Cue& cue) {
    const double width = kReferenceWidth;
    const double height = kReferenceHeight;
    const int column = Column(settings.textAlign);

    // Without a position the box is pinned where its text is aligned: left edge, middle or right
    // edge.
    const double position = settings.hasPosition ? settings.position
                            : column == 1        ? 0.0
                            : column == 2        ? 50.0
                                                 : 100.0;
    const Edge positionAlign =
        settings.hasPositionAlign ? settings.positionAlign : settings.textAlign;
    double size = settings.size;
    // The widest box that stays inside the video from this position. Centred at 30 it can reach 30
    // to either side, so the default size of 100 becomes 60; starting at 30 it becomes 70.
    const double maxSize = positionAlign == Edge::Start ? 100 - position
                           : positionAlign == Edge::End ? position
                                                        : 2 * std::min(position, 100 - position);
    size = std::min(size, maxSize);
    const double left = positionAlign == Edge::Start ? position
                        : positionAlign == Edge::End ? position - size
                                                     : position - size / 2;
    // With neither setting the cue keeps the margins it came with. Centred at 30 with size 40,
    // left is 10, so the margins are 10% and 50% of the reference width.
    if (settings.hasPosition || settings.hasSize) {
        cue.margins.left = static_cast<int>(std::lround(left * width / 100));
        cue.margins.right = static_cast<int>(std::lround((100 - left - size) * width / 100));
    }

    int row = 0;  // 0 bottom, 3 middle, 6 top: added to the column for numpad layout
    if (settings.line == CueSettings::Line::Percent) {
        // The line alignment says which edge of the box sits on the line: with start the box hangs
        // below it, so the anchor is at the top of the text.
        row = settings.lineAlign == Edge::Start ? 6 : settings.lineAlign == Edge::Centre ? 3 : 0;
        // The anchor has to be on the same side as the text alignment, since the column chosen
        // above decides which point of the text is placed there.
        const double anchorX = column == 1 ? left : column == 2 ? left + size / 2 : left + size;
        cue.position = Point{anchorX * width / 100, settings.lineValue * height / 100};
    } else if (settings.line == CueSettings::Line::Number) {
        const double n = settings.lineValue;
        row = n >= 0 ? 6 : 0;
        // Negative numbers count from the bottom, where -1 is the last line: -1 gives 0 lines of
        // margin, -3 gives 2. From the top, 0 gives none.
        const double linesFromEdge = n >= 0 ? n : -n - 1;
        cue.margins.vertical =
            static_cast<int>(std::lround(linesFromEdge * kLineHeightShare * height));
    }
    // Top row 6 plus centre column 2 gives 8, top centre on the keypad. An Auto line keeps row 0,
    // the bottom.
    cue.alignment = row + column;
}

// The WebVTT colour classes and their default colours.
std::optional<Colour> ClassColour(std::string_view classes) {
    // The last colour class wins; other classes are passed over.
    std::optional<Colour> colour;
    std::size_t pos = 0;
    while (pos < classes.size()) {
        if (classes[pos] != '.') break;
        // For the last class find returns npos, which min turns into the end of the text.
        const std::size_t next = std::min(classes.find('.', pos + 1), classes.size());
        const std::string_view name = classes.substr(pos + 1, next - pos - 1);
        static constexpr std::string_view kNames[] = {"white",  "lime",    "cyan", "red",
                                                      "yellow", "magenta", "blue", "black"};
        // Names are checked against the list first, so that a class which happens to be some other
        // HTML colour name does not colour the text.
        if (std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames)) {
            colour = ParseHtmlColour(name);
        }
        pos = next;
    }
    return colour;
}

bool IsKnownElement(std::string_view name) {
    return name == "c" || name == "b" || name == "i" || name == "u" || name == "v" ||
           name == "lang" || name == "ruby" || name == "rt";
}

void ApplyTag(const MarkupTag& tag, TagStyle& state, RunStyle& style) {
    // Leaves before Push and Pop, so an unknown tag does not disturb the entries of the known ones
    // around it.
    if (!IsKnownElement(tag.name)) return;
    if (tag.name == "b" || tag.name == "i" || tag.name == "u")
        state.Toggle(tag.name[0], tag.closing);
    if (tag.closing) {
        state.Pop();
    } else {
        // Classes come first ("<c.yellow.bg_blue>", "<v.loud Mary>").
        const std::string_view attributes = tag.attributes;
        const std::string_view classes = attributes.substr(0, attributes.find_first_of(" \t"));
        // Pushed for a known element even when it has no colour, because its closing tag pops one
        // entry whatever its name.
        state.Push(ClassColour(classes), std::nullopt);
    }
    state.ApplyTo(style);
}

// "<00:01:02.500>": a karaoke timestamp inside the text; the words stay.
bool SkipTimestampTag(std::string_view text, std::size_t& pos) {
    // Works on a copy, so a failed match leaves pos at the '<' for the next attempt.
    std::size_t at = pos + 1;
    std::int64_t ms = 0;
    if (!ReadClockTime(text, at, ms) || at >= text.size() || text[at] != '>') return false;
    pos = at + 1;
    return true;
}

// What is left of a tag that is closed but malformed: "</>", or a timestamp
// with stray spaces ("<00:01.000 >"). It is dropped like a tag.
bool SkipMalformedTag(std::string_view text, std::size_t& pos, NextOf& closer) {
    const std::size_t close = closer.From(pos);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = text.substr(pos + 1, close - pos - 1);
    if (inside == "/") {
        pos = close + 1;
        return true;
    }
    // A digit must come first, and then only digits, colons, dots and spaces may follow: "<3>" is
    // dropped too, while "<3 you>" stays text.
    if (inside.empty() || !IsDigit(inside[0])) return false;
    for (const char c : inside) {
        if (!IsDigit(c) && c != ':' && c != '.' && !IsSpace(c)) return false;
    }
    pos = close + 1;
    return true;
}

// "<b" or "</i" with no '>' after it: a tag the line cut off, dropped with the
// rest of the line. "<3" and "a < b" stay text.
bool IsUnterminatedTag(std::string_view text, std::size_t pos, NextOf& closer) {
    if (closer.From(pos) != std::string_view::npos) return false;
    std::size_t name = pos + 1;
    if (name < text.size() && text[name] == '/') ++name;
    return name < text.size() &&
           ((text[name] >= 'a' && text[name] <= 'z') || (text[name] >= 'A' && text[name] <= 'Z'));
}

// Handles one line; state comes from the caller, so a tag opened on one line still applies on the
// next ones of the same cue.
void AppendCueText(std::string_view line, CueBuilder& builder, TagStyle& state) {
    NextOf tagClose(line, '>');
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t plain = pos;
        while (plain < line.size() && line[plain] != '<' && line[plain] != '&') ++plain;
        builder.Append(line.substr(pos, plain - pos));
        pos = plain;
        if (pos >= line.size()) break;
        if (line[pos] == '<') {
            MarkupTag tag;
            if (ReadMarkupTag(line, pos, tag, tagClose)) {
                ApplyTag(tag, state, builder.style());
                continue;
            }
            // Both move pos past the '>' when they match and leave it alone when they don't, so
            // the attempts can be chained.
            if (SkipTimestampTag(line, pos) || SkipMalformedTag(line, pos, tagClose)) continue;
            if (IsUnterminatedTag(line, pos, tagClose)) break;
        } else if (const char32_t code = ReadCharacterReference(line, pos)) {
            // A zero code means no reference was read, and the '&' is then appended below as it
            // is.
            builder.AppendChar(code);
            continue;
        }
        // A '<' or '&' that starts nothing is kept as text. Taking this one byte also guarantees
        // progress, as the scan above would stop at it again.
        builder.Append(line.substr(pos, 1));
        ++pos;
    }
}

// "[hh:]mm:ss.ttt --> [hh:]mm:ss.ttt settings"
bool ParseTimingLine(std::string_view line, std::int64_t& start, std::int64_t& end,
                     std::string_view& settings) {
    // The spaces around the arrow are optional. On failure start may already have been written, so
    // the outputs count only when this returns true.
    std::size_t pos = 0;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (!ReadClockTime(line, pos, start)) return false;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (line.substr(pos, 3) != "-->") return false;
    pos += 3;
    while (pos < line.size() && IsSpace(line[pos])) ++pos;
    if (!ReadClockTime(line, pos, end)) return false;
    settings = line.substr(pos);
    return true;
}

}  // namespace

void ParseWebVtt(std::string_view text, Document& out) {
    out = Document{};
    out.format = SubtitleFormat::WebVtt;
    ReserveFor(text.size(), out);
    SkipUtf8Bom(text);

    LineReader reader(text);
    CueBuilder builder(out, RunStyle{});
    std::string_view line;
    std::string_view carried;  // a timing line that ended the text or header before it
    bool haveCarried = false;
    if (reader.Peek(line) && StartsWithWord(line, "WEBVTT")) {
        // The header ends at a blank line; some files go straight on to a cue.
        while (reader.Next(line) && !Trim(line).empty()) {
            // The first line is exempt, so an arrow in the header's own text is not taken for a
            // cue.
            if (reader.number() > 1 && line.find("-->") != std::string_view::npos) {
                carried = line;
                haveCarried = true;
                break;
            }
        }
    } else {
        // Only noted: the line was peeked at, not consumed, so it is parsed below as the first
        // block.
        AddIssue(out, 1, "no WEBVTT header");
    }
    while (true) {
        if (!haveCarried) {
            if (!reader.Next(line)) break;
            if (Trim(line).empty()) continue;
        } else {
            line = carried;
            haveCarried = false;
        }
        const int blockLine = reader.number();
        // Tested before the arrow, so a note that mentions "-->" is skipped whole, up to its blank
        // line.
        if (StartsWithWord(line, "NOTE") || StartsWithWord(line, "STYLE") ||
            StartsWithWord(line, "REGION")) {
            while (reader.Next(line) && !Trim(line).empty()) {
            }
            continue;
        }
        if (line.find("-->") == std::string_view::npos) {
            // A cue identifier: the timing line follows it.
            if (!reader.Next(line) || line.find("-->") == std::string_view::npos) {
                AddIssue(out, blockLine, "a block without a timing line; skipped");
                // Begins with the line already in hand: if that is blank the block is over, and
                // reading on would eat the next one.
                while (!Trim(line).empty() && reader.Next(line)) {
                }
                continue;
            }
        }
        const int timingLine = reader.number();
        Cue cue;
        std::string_view settingsText;
        // A failure is kept for later rather than acted on here, so that the cue's text is still
        // consumed and not mistaken for new blocks.
        const bool timed = ParseTimingLine(line, cue.startMs, cue.endMs, settingsText);
        // Reset before TagStyle is built from it, so that tags left open in the previous cue do
        // not leak into this one.
        builder.style() = RunStyle{};
        TagStyle state(builder.style());
        bool first = true;
        while (reader.Next(line)) {
            if (Trim(line).empty()) break;
            // The blank line between two cues is missing: this cue ends here and the next round
            // starts from the carried line.
            if (line.find("-->") != std::string_view::npos) {
                carried = line;
                haveCarried = true;
                break;
            }
            if (!first) builder.BreakLine();
            first = false;
            AppendCueText(line, builder, state);
        }
        if (!timed) {
            // The text is already in the builder, so a cue that is not kept must be discarded
            // before the next one begins.
            builder.Discard();
            AddIssue(out, timingLine, "a malformed timing line; cue skipped");
            continue;
        }
        // Equal times pass, so a cue of zero length is kept.
        if (cue.endMs < cue.startMs) {
            builder.Discard();
            AddIssue(out, timingLine, "the cue ends before it starts; left out");
            continue;
        }
        CueSettings settings;
        ParseSettings(settingsText, settings);
        ApplySettings(settings, cue);
        builder.Finish(cue);
        out.cues.push_back(cue);
    }
}

}  // namespace subtitles
