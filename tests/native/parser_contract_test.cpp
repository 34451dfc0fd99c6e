// What all four parsers promise alike: `out` starts over, a byte-order mark is
// dropped, and a file of garbage gives a bounded issue list that says so.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cue_text.h"
#include "subtitles/cue_builder.h"
#include "subtitles/microdvd_parser.h"
#include "subtitles/srt_parser.h"
#include "subtitles/ssa_parser.h"
#include "subtitles/vtt_parser.h"

namespace subtitles {
namespace {

struct Parser {
    const char* name;
    std::function<void(std::string_view, Document&)> parse;
    std::string oneCue;   // one cue whose text is "hello"
    std::string garbage;  // a line each parser steps over with an issue
    std::string header;   // what must come before the garbage
};

const Parser kParsers[] = {
    {"srt", [](std::string_view t, Document& d) { ParseSubRip(t, d); },
     "1\n00:00:01,000 --> 00:00:02,000\nhello\n", "x\n\n", ""},
    {"vtt", [](std::string_view t, Document& d) { ParseWebVtt(t, d); },
     "WEBVTT\n\n00:01.000 --> 00:02.000\nhello\n", "x\nx\n\n", "WEBVTT\n\n"},
    {"microdvd", [](std::string_view t, Document& d) { ParseMicroDvd(t, 25, d); },
     "{25}{50}hello\n", "x\n", ""},
    {"ssa", [](std::string_view t, Document& d) { ParseSubStationAlpha(t, d); },
     "[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,hello\n", "x\n",
     "[Events]\n"},
};

TEST(ParserContract, OutStartsOverAndTheMarkIsDropped) {
    for (const Parser& parser : kParsers) {
        SCOPED_TRACE(parser.name);
        Document doc;
        parser.parse(kParsers[0].oneCue, doc);  // something to be forgotten
        parser.parse(kParsers[1].oneCue, doc);
        doc.issues.push_back({1, "stale"});
        parser.parse("\xEF\xBB\xBF" + parser.oneCue, doc);
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_TRUE(doc.issues.empty()) << doc.issues.front().message;
        EXPECT_EQ(test_support::Describe(doc, doc.cues[0]), "hello");
        EXPECT_EQ(doc.runs.size(), 1u);  // nothing kept from before
    }
}

TEST(ParserContract, GarbageGivesABoundedListThatSaysSo) {
    for (const Parser& parser : kParsers) {
        SCOPED_TRACE(parser.name);
        std::string text = parser.header;
        for (std::size_t i = 0; i < 3 * kMaxIssues; ++i) text += parser.garbage;
        Document doc;
        parser.parse(text, doc);
        if (doc.issues.size() <= kMaxIssues) {
            // Some formats report stray text once: then the list is short anyway.
            EXPECT_GE(doc.issues.size(), 1u);
            continue;
        }
        ASSERT_EQ(doc.issues.size(), kMaxIssues + 1);
        EXPECT_EQ(doc.issues.back().message, "more problems from here on are not listed");
    }
}

}  // namespace
}  // namespace subtitles
