/*
 * Recognises a subtitle format by walking the first lines of the text and returning at the first
 * line that fits one. DetectFormat trims each line before handing it to the tests, which expect
 * that. Once an SSA section header appears, SsaVersion reads on from there to tell v4 from v4+.
 */
#include "subtitles/format_detection.h"

#include <cstdint>

#include "subtitles/srt_parser.h"
#include "subtitles/text_scan.h"

namespace subtitles {
namespace {

// Enough for any real file's preamble; keeps detection cheap on large files.
constexpr int kMaxLines = 400;
// Bounds the work when lines are very long, which the line limit alone would not.
constexpr std::size_t kMaxBytes = 256 * 1024;

bool IsSsaSection(std::string_view line) {
    return EqualsNoCase(line, "[Script Info]") || EqualsNoCase(line, "[V4+ Styles]") ||
           EqualsNoCase(line, "[V4 Styles]") || EqualsNoCase(line, "[V4 Styles+]") ||
           EqualsNoCase(line, "[Events]");
}

// Accepts "{0}{25}Hi" and "{0}{}Hi" but not "{}{25}Hi": the start frame is required. The numbers
// themselves are discarded.
bool IsMicroDvdLine(std::string_view line) {
    std::size_t pos = 0;
    std::int64_t frame = 0;
    if (pos >= line.size() || line[pos] != '{') return false;
    ++pos;
    if (!ReadDigits(line, pos, frame) || pos >= line.size() || line[pos] != '}') return false;
    ++pos;
    if (pos >= line.size() || line[pos] != '{') return false;
    ++pos;
    ReadDigits(line, pos, frame);  // the end frame may be empty
    return pos < line.size() && line[pos] == '}';
}

// v4+ unless the script says v4: ScriptType, or a styles section without '+'.
SubtitleFormat SsaVersion(LineReader reader, std::string_view first) {
    // The reader is past this line already, so it is examined before the next is read. The reader
    // is a copy, leaving the caller's position alone.
    std::string_view line = first;
    int count = 0;
    do {
        const std::string_view trimmed = Trim(line);
        if (EqualsNoCase(trimmed, "[V4 Styles]")) return SubtitleFormat::SubStationAlpha;
        if (EqualsNoCase(trimmed, "[V4+ Styles]") || EqualsNoCase(trimmed, "[V4 Styles+]")) {
            return SubtitleFormat::AdvancedSubStationAlpha;
        }
        if (StartsWithNoCase(trimmed, "ScriptType:")) {
            // 11 is the length of "ScriptType:". An unknown type decides nothing, and the scan
            // goes on to the styles section.
            const std::string_view type = Trim(trimmed.substr(11));
            if (EqualsNoCase(type, "v4.00")) return SubtitleFormat::SubStationAlpha;
            if (EqualsNoCase(type, "v4.00+")) return SubtitleFormat::AdvancedSubStationAlpha;
        }
        if (StartsWithNoCase(trimmed, "[Events]")) break;
    } while (++count < kMaxLines && reader.Next(line));
    return SubtitleFormat::AdvancedSubStationAlpha;
}

}  // namespace

std::optional<SubtitleFormat> DetectFormat(std::string_view text) {
    // Must come first, or the mark would hide "WEBVTT" from starts_with.
    SkipUtf8Bom(text);
    if (text.size() > kMaxBytes) text = text.substr(0, kMaxBytes);

    LineReader reader(text);
    std::string_view line;
    bool first = true;
    for (int count = 0; count < kMaxLines && reader.Next(line); ++count) {
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty()) continue;
        // Blank lines before it are allowed, since first is cleared only by a line with content.
        // "WEBVTT - Title" passes, "WEBVTTX" does not.
        if (first && trimmed.starts_with("WEBVTT") &&
            (trimmed.size() == 6 || trimmed[6] == ' ' || trimmed[6] == '\t')) {
            return SubtitleFormat::WebVtt;
        }
        first = false;
        if (IsSsaSection(trimmed)) return SsaVersion(reader, line);
        if (IsMicroDvdLine(trimmed)) return SubtitleFormat::MicroDvd;
        std::int64_t start = 0;
        std::int64_t end = 0;
        // The search for '>' is a cheap filter that spares most lines the full timing parse.
        if (trimmed.find('>') != std::string_view::npos && ParseSubRipTiming(trimmed, start, end)) {
            return SubtitleFormat::SubRip;
        }
    }
    return std::nullopt;
}

}  // namespace subtitles
