// The HTML-like markup SubRip and WebVTT cue text share: tags, attributes, colours.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

struct MarkupTag {
    bool closing = false;
    std::string_view name;        // letters and digits after '<' or '</'
    std::string_view attributes;  // everything after the name up to '>'
};

// Reads a tag at text[pos] == '<': '<', an optional '/', a letter, and so on up
// to the next '>' within text. Advances pos past the '>'. False (pos unchanged)
// when this '<' starts no tag ("a < b", "<3", no '>'), so it is text.
bool ReadMarkupTag(std::string_view text, std::size_t& pos, MarkupTag& tag);

// The value of name="value", name='value' or name=value; nullopt when absent.
std::optional<std::string_view> FindAttribute(std::string_view attributes, std::string_view name);

// "#RRGGBB", "#RRGGBBAA" (AA: opacity), "#RGB", the same without '#', or an
// HTML colour name. Case-insensitive.
std::optional<Colour> ParseHtmlColour(std::string_view value);

}  // namespace subtitles
