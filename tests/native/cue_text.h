// What parser tests expect of a document, stated compactly: a cue's lines and
// runs as one readable string per row, and a single reported issue.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/unicode.h"

namespace subtitles::test_support {

// One run of a cue as tests look at it: its style with its face by name, its
// text, the run itself.
struct RunView : RunStyle {
    std::u16string fontName;
    std::u16string text;
    Run run;
};

// The cue's runs in lines, split at each break.
inline std::vector<std::vector<RunView>> LinesOf(const Document& doc, const Cue& cue) {
    std::vector<std::vector<RunView>> lines;
    for (const Run& run : doc.RunsOf(cue)) {
        if (lines.empty() || run.breakBefore) lines.emplace_back();
        RunView view{doc.StyleOf(run), std::u16string(doc.FontNameOf(doc.StyleOf(run))), {}, run};
        AppendUtf16(view.text, doc.TextOf(run));
        lines.back().push_back(std::move(view));
    }
    return lines;
}

// Run `run` of line `line`; fails the test (and gives an empty run) when there is none.
inline RunView RunAt(const Document& doc, const Cue& cue, std::size_t line, std::size_t run) {
    const std::vector<std::vector<RunView>> lines = LinesOf(doc, cue);
    if (line >= lines.size() || run >= lines[line].size()) {
        ADD_FAILURE() << "no run " << run << " in line " << line;
        return {};
    }
    return lines[line][run];
}

// The lines of a cue as the texts of their runs, "|" between runs; a drawing
// is "[pN]".
inline std::vector<std::string> RunTexts(const Document& doc, const Cue& cue) {
    std::vector<std::string> out;
    for (const std::vector<RunView>& line : LinesOf(doc, cue)) {
        std::string text;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) text += "|";
            text += line[i].drawingScale > 0 ? "[p" + std::to_string(line[i].drawingScale) + "]"
                                             : Utf16ToUtf8(line[i].text);
        }
        out.push_back(text);
    }
    return out;
}

// Lines joined by '\n'. A run in the default style is its text; any other is
// prefixed by "[flags]": b i u s, then " #RRGGBBAA" for a colour other than
// opaque white and " font=Name" for a face other than Arial.
inline std::string Describe(const Document& doc, const Cue& cue) {
    const RunStyle plain;
    std::string out;
    const std::vector<std::vector<RunView>> lines = LinesOf(doc, cue);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) out += '\n';
        for (const RunView& run : lines[l]) {
            std::string flags;
            if (run.bold()) flags += 'b';
            if (run.italic) flags += 'i';
            if (run.underline) flags += 'u';
            if (run.strikeOut) flags += 's';
            if (!(run.primary == plain.primary)) {
                char hex[16];
                std::snprintf(hex, sizeof hex, " #%02X%02X%02X%02X", run.primary.r, run.primary.g,
                              run.primary.b, run.primary.a);
                flags += hex;
            }
            if (run.fontName != kDefaultFontName) flags += " font=" + Utf16ToUtf8(run.fontName);
            if (!flags.empty() && flags[0] == ' ') flags.erase(0, 1);
            if (!flags.empty()) out += "[" + flags + "]";
            out += Utf16ToUtf8(run.text);
        }
    }
    return out;
}

// A cue as a parser test expects it: times, Describe's text, the alignment.
struct ExpectedCue {
    std::int64_t start;
    std::int64_t end;
    std::string text;
    int alignment = 2;
};

inline void ExpectCues(const Document& doc, const std::vector<ExpectedCue>& expected) {
    ASSERT_EQ(doc.cues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(doc.cues[i].startMs, expected[i].start);
        EXPECT_EQ(doc.cues[i].endMs, expected[i].end);
        EXPECT_EQ(Describe(doc, doc.cues[i]), expected[i].text);
        EXPECT_EQ(doc.cues[i].alignment, expected[i].alignment);
    }
}

// An input the parser steps over part of: how many cues remain, and the one
// issue it reports, by line and a phrase of its message.
struct IssueRow {
    const char* name;
    std::string input;
    std::size_t cues;
    int line;
    std::string message;
};

inline void ExpectOneIssue(const Document& doc, const IssueRow& row) {
    EXPECT_EQ(doc.cues.size(), row.cues);
    ASSERT_EQ(doc.issues.size(), 1u);
    EXPECT_EQ(doc.issues[0].line, row.line);
    EXPECT_NE(doc.issues[0].message.find(row.message), std::string::npos) << doc.issues[0].message;
}

}  // namespace subtitles::test_support
