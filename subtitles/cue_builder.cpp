#include "subtitles/cue_builder.h"

#include <cstdint>

#include "subtitles/named_references.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {

Run& CueBuilder::CurrentRun() {
    if (lines_.empty()) {
        lines_.reserve(2);  // most cues have one or two lines
        lines_.emplace_back();
    }
    std::vector<Run>& runs = lines_.back().runs;
    if (runs.empty() || !runs.back().SameStyle(style_)) {
        runs.push_back(style_);
        runs.back().text.clear();
    }
    return runs.back();
}

void CueBuilder::Append(std::string_view utf8) {
    if (utf8.empty()) return;
    AppendUtf16(CurrentRun().text, utf8);
}

void CueBuilder::AppendChar(char32_t code) {
    // A character reference can spell a line end (&#10;, &#13;&#10;): it breaks the
    // line, since a run never holds one.
    if (code == U'\n') {
        BreakLine();
        return;
    }
    if (code == U'\r') return;
    std::u16string& text = CurrentRun().text;
    if (code >= 0x10000 && code <= 0x10FFFF) {
        text.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        text.push_back(static_cast<char16_t>(kReplacementChar));
    } else {
        text.push_back(static_cast<char16_t>(code));
    }
}

std::vector<Line> CueBuilder::Take() {
    for (Line& line : lines_) {
        std::erase_if(line.runs, [](const Run& run) { return run.text.empty(); });
    }
    while (!lines_.empty() && lines_.back().runs.empty()) lines_.pop_back();
    std::vector<Line> lines = std::move(lines_);
    lines_.clear();
    return lines;
}

void CueBuilder::BreakLine() {
    if (lines_.empty()) {
        lines_.reserve(2);
        lines_.emplace_back();
    }
    lines_.emplace_back();
}

void AddIssue(Document& doc, int line, std::string_view message) {
    if (doc.issues.size() < kMaxIssues) doc.issues.push_back({line, std::string(message)});
}

namespace {

bool IsAlphanumeric(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t NumericReference(std::string_view digits) {
    std::uint32_t value = 0;
    const bool hex = digits[0] == 'x' || digits[0] == 'X';
    std::size_t i = hex ? 1 : 0;
    if (i == digits.size()) return 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        int digit = -1;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') {
            digit = AsciiLower(c) - 'a' + 10;
        }
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF) value = 0x110000;
    }
    return (value == 0 || value > 0x10FFFF) ? kReplacementChar : value;
}

}  // namespace

char32_t ReadCharacterReference(std::string_view text, std::size_t& pos) {
    // Names are short: a semicolon further on belongs to something else.
    const std::size_t found = text.substr(pos + 1, 12).find(';');
    if (found != std::string_view::npos) {
        const std::string_view name = text.substr(pos + 1, found);
        const char32_t code = name.size() >= 2 && name[0] == '#' ? NumericReference(name.substr(1))
                                                                 : NamedReference(name);
        if (code != 0) {
            pos += found + 2;
            return code;
        }
    }
    // "&amp" and "&copy" without ';' where a word ends: older HTML allowed it.
    std::size_t end = pos + 1;
    while (end < text.size() && end - pos <= 8 && IsAlphanumeric(text[end])) ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    if (end < text.size() && (IsAlphanumeric(text[end]) || text[end] == '=' || text[end] == ';')) {
        return 0;
    }
    if (!MayOmitSemicolon(name)) return 0;
    pos = end;
    return NamedReference(name);
}

}  // namespace subtitles
