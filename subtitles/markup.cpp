/*
 * Splits HTML-like tags into name and attributes, reads colours, and keeps the style that open
 * tags add up to. A caller reads a tag at a '<', looks up its attributes, and passes the results
 * to TagStyle, whose ApplyTo then writes the current state into a run's style. The names,
 * attributes and values handed out are views into the caller's text, so they last only as long as
 * it does.
 */
#include "subtitles/markup.h"

#include <algorithm>
#include <cstdint>

#include "subtitles/text_scan.h"

namespace subtitles {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
// A tag may run across a line end, so attributes are separated by those too.
bool IsBlank(char c) { return IsSpace(c) || c == '\n' || c == '\r'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char lower = AsciiLower(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// rgb is 0xRRGGBB, red in the highest of the three bytes, which is the order ParseHtmlColour
// shifts them out in.
struct NamedColour {
    std::string_view name;
    std::uint32_t rgb;
};

// The colours of HTML 4 and the CSS names subtitle files use most.
constexpr NamedColour kNamedColours[] = {
    {"black", 0x000000},     {"silver", 0xC0C0C0},     {"gray", 0x808080},
    {"grey", 0x808080},      {"white", 0xFFFFFF},      {"maroon", 0x800000},
    {"red", 0xFF0000},       {"purple", 0x800080},     {"fuchsia", 0xFF00FF},
    {"magenta", 0xFF00FF},   {"green", 0x008000},      {"lime", 0x00FF00},
    {"olive", 0x808000},     {"yellow", 0xFFFF00},     {"navy", 0x000080},
    {"blue", 0x0000FF},      {"teal", 0x008080},       {"aqua", 0x00FFFF},
    {"cyan", 0x00FFFF},      {"orange", 0xFFA500},     {"pink", 0xFFC0CB},
    {"brown", 0xA52A2A},     {"gold", 0xFFD700},       {"violet", 0xEE82EE},
    {"indigo", 0x4B0082},    {"darkred", 0x8B0000},    {"darkgreen", 0x006400},
    {"darkblue", 0x00008B},  {"lightblue", 0xADD8E6},  {"lightgreen", 0x90EE90},
    {"lightgray", 0xD3D3D3}, {"lightgrey", 0xD3D3D3},  {"darkgray", 0xA9A9A9},
    {"darkgrey", 0xA9A9A9},  {"beige", 0xF5F5DC},      {"khaki", 0xF0E68C},
    {"coral", 0xFF7F50},     {"crimson", 0xDC143C},    {"turquoise", 0x40E0D0},
    {"salmon", 0xFA8072},    {"tomato", 0xFF6347},     {"skyblue", 0x87CEEB},
    {"orchid", 0xDA70D6},    {"tan", 0xD2B48C},        {"chocolate", 0xD2691E},
    {"ivory", 0xFFFFF0},     {"lavender", 0xE6E6FA},   {"plum", 0xDDA0DD},
    {"wheat", 0xF5DEB3},     {"darkorange", 0xFF8C00}, {"yellowgreen", 0x9ACD32},
};

}  // namespace

bool ReadMarkupTag(std::string_view text, std::size_t& pos, MarkupTag& tag, NextOf& closer) {
    std::size_t i = pos + 1;
    // Filled apart from tag, which is assigned together with pos only once the '>' is found, so a
    // failed read leaves both as they were.
    MarkupTag result;
    if (i < text.size() && text[i] == '/') {
        result.closing = true;
        ++i;
    }
    // A letter must follow directly, so "<3", "< b" and "</>" stay text.
    if (i >= text.size() || !IsLetter(text[i])) return false;
    const std::size_t nameBegin = i;
    while (i < text.size() && IsNameChar(text[i])) ++i;
    const std::size_t close = closer.From(i);
    if (close == std::string_view::npos) return false;
    result.name = text.substr(nameBegin, i - nameBegin);
    // Blanks before the first attribute and the '/' of "<br/>" stay in here; NextAttribute steps
    // over them.
    result.attributes = text.substr(i, close - i);
    tag = result;
    pos = close + 1;
    return true;
}

// key and value are set only when true is returned. Each pass of the loop either consumes a name
// or reaches the end, so it always finishes.
bool NextAttribute(std::string_view attributes, std::size_t& i, std::string_view& key,
                   std::string_view& value) {
    while (i < attributes.size()) {
        while (i < attributes.size() && !IsLetter(attributes[i])) ++i;
        const std::size_t nameBegin = i;
        while (i < attributes.size() && (IsNameChar(attributes[i]) || attributes[i] == '-')) ++i;
        const std::string_view name = attributes.substr(nameBegin, i - nameBegin);
        while (i < attributes.size() && IsBlank(attributes[i])) ++i;
        // A name without '=' is dropped and the search goes on from here: in "bold size=3" the
        // first pass ends at the 's' of size, and the second returns size and 3.
        if (i >= attributes.size() || attributes[i] != '=') continue;
        ++i;
        while (i < attributes.size() && IsBlank(attributes[i])) ++i;
        if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
            const char quote = attributes[i++];
            const std::size_t end = attributes.find(quote, i);
            // A quote that is never closed takes the rest of the attributes as its value, and i
            // then stops at the end instead of one past it.
            const std::size_t stop = end == std::string_view::npos ? attributes.size() : end;
            value = attributes.substr(i, stop - i);
            i = end == std::string_view::npos ? stop : stop + 1;
        } else {
            const std::size_t begin = i;
            while (i < attributes.size() && !IsBlank(attributes[i]) && attributes[i] != '/') ++i;
            // Stopping at '/' keeps the slash of a self-closing tag out of the value: "color=red/"
            // gives "red". The value may be empty.
            value = attributes.substr(begin, i - begin);
        }
        key = name;
        return true;
    }
    return false;
}

std::optional<std::string_view> FindAttribute(std::string_view attributes, std::string_view name) {
    std::size_t i = 0;
    std::string_view key;
    std::string_view value;
    // When a name occurs twice the first one wins.
    while (NextAttribute(attributes, i, key, value)) {
        if (EqualsNoCase(key, name)) return value;
    }
    return std::nullopt;
}

// Hex is tried before the names. value keeps its '#' while hex loses it, and comparing the two
// later tells whether there was one.
std::optional<Colour> ParseHtmlColour(std::string_view value) {
    value = Trim(value);
    std::string_view hex = value;
    if (!hex.empty() && hex[0] == '#') hex.remove_prefix(1);
    const bool allHex = !hex.empty() && [&] {
        for (const char c : hex) {
            if (HexValue(c) < 0) return false;
        }
        return true;
    }();
    // A bare word like "add" is hex too, but only with '#' or six or eight digits
    // does it mean a colour rather than a name.
    if (allHex && (hex.size() == 6 || hex.size() == 8 || (hex.size() == 3 && hex != value))) {
        const auto byteAt = [&](std::size_t i) {
            return static_cast<std::uint8_t>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
        };
        if (hex.size() == 3) {
            const auto nibble = [&](std::size_t i) {
                // Times 17 doubles the digit, as 0xF * 17 = 0xFF, so "#F80" becomes 255, 136, 0.
                return static_cast<std::uint8_t>(HexValue(hex[i]) * 17);
            };
            return Colour{nibble(0), nibble(1), nibble(2), 255};
        }
        // Each index is the first of two digits: in "FF8000" byteAt(2) reads "80", 8 * 16 + 0 =
        // 128.
        return Colour{byteAt(0), byteAt(2), byteAt(4),
                      hex.size() == 8 ? byteAt(6) : std::uint8_t{255}};
    }
    for (const NamedColour& named : kNamedColours) {
        // Compared with value and not hex, so "#red" matches no name.
        if (EqualsNoCase(value, named.name)) {
            return Colour{static_cast<std::uint8_t>(named.rgb >> 16),
                          static_cast<std::uint8_t>(named.rgb >> 8),
                          static_cast<std::uint8_t>(named.rgb), 255};
        }
    }
    return std::nullopt;
}

// Counting lets nested tags of one kind close one by one: in "<b><b>x</b>y</b>" the depth is still
// 1 at y, which stays bold. A closing tag at depth 0 is ignored, so it cannot cancel a later
// opening one. Any flag other than b, i and u counts as strike.
void TagStyle::Toggle(char flag, bool closing) {
    int* depth = flag == 'b'   ? &bold_
                 : flag == 'i' ? &italic_
                 : flag == 'u' ? &underline_
                               : &strike_;
    if (!closing) {
        ++*depth;
    } else if (*depth > 0) {
        --*depth;
    }
}

void TagStyle::Push(std::optional<Colour> colour, std::optional<std::uint32_t> face) {
    // Starts from the current top, so an entry holds the full colour and face and ApplyTo needs
    // only the last one. An entry is pushed even when neither value is given, which keeps each Pop
    // matched to its own Push.
    Font font = fonts_.empty() ? Font{base_.primary, base_.font} : fonts_.back();
    if (colour) font.colour = *colour;
    if (face) font.face = *face;
    fonts_.push_back(font);
}

void TagStyle::Pop() {
    if (!fonts_.empty()) fonts_.pop_back();
}

void TagStyle::Reset() {
    bold_ = italic_ = underline_ = strike_ = 0;
    fonts_.clear();
}

void TagStyle::ApplyTo(RunStyle& style) const {
    // max keeps a base heavier than bold: a base of 900 stays 900 inside a bold tag. Tags can only
    // add to the base's styles, never switch off its italic, underline or strike-out. Fields of
    // style not named here keep what they held.
    style.weight = bold_ > 0 ? std::max(700, base_.weight) : base_.weight;
    style.italic = base_.italic || italic_ > 0;
    style.underline = base_.underline || underline_ > 0;
    style.strikeOut = base_.strikeOut || strike_ > 0;
    style.primary = fonts_.empty() ? base_.primary : fonts_.back().colour;
    style.font = fonts_.empty() ? base_.font : fonts_.back().face;
}

}  // namespace subtitles
