// Collects styled text into a cue's lines and runs while a parser walks its markup.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

class CueBuilder {
  public:
    explicit CueBuilder(const Run& base) : style_(base) {}

    // The style of text appended from now on.
    Run& style() { return style_; }

    void Append(std::string_view utf8);
    void AppendChar(char32_t code);
    void BreakLine();

    // The lines built so far, without empty runs or trailing empty lines; the
    // builder starts over with one empty line.
    std::vector<Line> Take();

  private:
    Run& CurrentRun();

    Run style_;
    std::vector<Line> lines_;  // empty stands for one empty line: nothing allocated yet
};

// Decodes an HTML character reference at text[pos] ('&'): numeric ones, the
// names of named_references.h, and the old names without ';' ("&amp", "&copy")
// where a word ends. Returns 0 (and leaves pos) when there is none, so the '&'
// is kept as text.
char32_t ReadCharacterReference(std::string_view text, std::size_t& pos);

// Records a problem the parser stepped over. Keeps at most kMaxIssues, so a
// large file of garbage cannot grow the list without bound.
inline constexpr std::size_t kMaxIssues = 1000;
void AddIssue(Document& doc, int line, std::string_view message);

}  // namespace subtitles
