/*
 * Gives short texts to DetectFormat and compares the answer with the expected format, or with no
 * format at all. Both sides go through Name first, so a mismatch prints as two readable words. The
 * rows pair each format's typical start with near misses, such as a timing arrow in prose or
 * WEBVTT on the second line.
 */
#include "subtitles/format_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace subtitles {
namespace {

struct DetectRow {
    const char* name;
    std::string text;
    // Empty when the text must not be recognised as any format.
    std::optional<SubtitleFormat> format;
};

// Turns an empty optional into "none", so that it can be compared and printed like a format.
std::string Name(std::optional<SubtitleFormat> format) {
    return format ? FormatName(*format) : "none";
}

TEST(FormatDetection, RecognisesEachFormatFromItsContent) {
    // The byte order mark before a digit is a separate literal because a hex escape takes in every
    // hex digit after it: \xBF followed by 1 would read as one escape.
    const DetectRow rows[] = {
        {"SubRip", "1\n00:00:01,000 --> 00:00:02,000\nHi\n", SubtitleFormat::SubRip},
        {"SubRip with a mark and CRLF",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n",
         SubtitleFormat::SubRip},
        {"SubRip without numbers, dots", "\n\n0:0:1.0 --> 0:0:2.0\nHi\n", SubtitleFormat::SubRip},
        {"SubRip with a short arrow", "1\n00:00:01,000 -> 00:00:02,000\nHi\n",
         SubtitleFormat::SubRip},
        {"SubRip after a preamble",
         "Ripped by someone\nEnjoy\n\n1\n00:00:01,000 --> 00:00:02,000\nHi\n",
         SubtitleFormat::SubRip},
        {"SubRip quoting MicroDVD in its text", "1\n00:00:01,000 --> 00:00:02,000\n{1}{2}\n",
         SubtitleFormat::SubRip},
        {"WebVTT", "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", SubtitleFormat::WebVtt},
        {"WebVTT with a title after blank lines", "\xEF\xBB\xBF\n\nWEBVTT - Title\n",
         SubtitleFormat::WebVtt},
        {"ASS by ScriptType", "[Script Info]\nTitle: x\nScriptType: v4.00+\n\n[Events]\n",
         SubtitleFormat::AdvancedSubStationAlpha},
        {"SSA by ScriptType", "[Script Info]\r\nScriptType: v4.00\r\n",
         SubtitleFormat::SubStationAlpha},
        {"SSA by its styles section",
         "; comment\n[Script Info]\nTitle: x\n\n[V4 Styles]\nFormat: Name\n",
         SubtitleFormat::SubStationAlpha},
        {"ASS by its styles section", "[script info]\n\n[V4+ Styles]\n",
         SubtitleFormat::AdvancedSubStationAlpha},
        {"events alone",
         "[Events]\nFormat: Layer, Start, End, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Hi\n",
         SubtitleFormat::AdvancedSubStationAlpha},
        {"MicroDVD with a rate line", "{1}{1}23.976\n{24}{48}Hi\n", SubtitleFormat::MicroDvd},
        {"MicroDVD", "{0}{100}Hi|there\n", SubtitleFormat::MicroDvd},
        {"MicroDVD with an open end", "  {10}{}Hi\n", SubtitleFormat::MicroDvd},
        {"prose", "Just a letter.\nNothing timed --> here.\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"only a mark", "\xEF\xBB\xBF", std::nullopt},
        {"JSON", "{\"cues\": [1, 2]}\n", std::nullopt},
        {"override tags are not MicroDVD", "{\\an8}Hello\n", std::nullopt},
        {"WEBVTT not as the first line", "Hello\nWEBVTT\n", std::nullopt},
        {"WEBVTT glued to a word", "WEBVTTX\n", std::nullopt},
    };
    for (const DetectRow& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT lets the remaining rows run after a mismatch, and the trace names the row that
        // failed.
        EXPECT_EQ(Name(DetectFormat(row.text)), Name(row.format));
    }
}

}  // namespace
}  // namespace subtitles
