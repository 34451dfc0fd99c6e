// The HTML-like markup SubRip and WebVTT cue text share: tags, attributes, colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/text_scan.h"

namespace subtitles {

struct MarkupTag {
    bool closing = false;
    std::string_view name;        // letters and digits after '<' or '</'
    std::string_view attributes;  // everything after the name up to '>'
};

// Reads a tag at text[pos] == '<': '<', an optional '/', a letter, and so on up
// to the next '>' within text, which closer (a NextOf '>' over text) finds.
// Advances pos past the '>'. False (pos unchanged) when this '<' starts no tag
// ("a < b", "<3", no '>'), so it is text.
bool ReadMarkupTag(std::string_view text, std::size_t& pos, MarkupTag& tag, NextOf& closer);

// The next name="value", name='value' or name=value of attributes from i on,
// i advanced past it; false when there is none.
bool NextAttribute(std::string_view attributes, std::size_t& i, std::string_view& name,
                   std::string_view& value);

// The value of name="value", name='value' or name=value; nullopt when absent.
std::optional<std::string_view> FindAttribute(std::string_view attributes, std::string_view name);

// "#RRGGBB", "#RRGGBBAA" (AA: opacity), "#RGB", the same without '#', or an
// HTML colour name. Case-insensitive.
std::optional<Colour> ParseHtmlColour(std::string_view value);

// The style that nested tags build up over a base style: counts for b/i/u/s
// (so a stray closing tag does no harm) and a stack of colour/face changes.
class TagStyle {
  public:
    explicit TagStyle(const RunStyle& base) : base_(base) {}

    // flag is one of 'b', 'i', 'u', 's'.
    void Toggle(char flag, bool closing);
    // Unset values keep the current ones; Pop undoes one Push.
    // face: an index into the document's fontNames.
    void Push(std::optional<Colour> colour, std::optional<std::uint32_t> face);
    void Pop();
    // Back to the base style, as before the first tag.
    void Reset();

    void ApplyTo(RunStyle& style) const;

  private:
    struct Font {
        Colour colour;
        std::uint32_t face;
    };

    RunStyle base_;
    int bold_ = 0;
    int italic_ = 0;
    int underline_ = 0;
    int strike_ = 0;
    std::vector<Font> fonts_;
};

}  // namespace subtitles
