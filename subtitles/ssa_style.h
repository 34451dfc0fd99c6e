// SSA/ASS styles: the Format line's fields, Style lines, and the table of
// named styles the events and \r look up.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles::ssa {

enum class Field {
    Unknown,
    Name,
    FontName,
    FontSize,
    PrimaryColour,
    SecondaryColour,
    OutlineColour,
    BackColour,
    Bold,
    Italic,
    Underline,
    StrikeOut,
    ScaleX,
    ScaleY,
    Spacing,
    Angle,
    BorderStyle,
    Outline,
    Shadow,
    Alignment,
    MarginL,
    MarginR,
    MarginV,
    Encoding,
    Layer,
    Start,
    End,
    StyleName,
    Text,
};

// The fields of a Format line, in order; unknown names are Field::Unknown.
std::vector<Field> ReadFormat(std::string_view list, bool events);
// Used when a section has no Format line of its own.
std::vector<Field> DefaultFormat(bool events, bool v4Plus);

// A style's text look in `run`, and what it gives a cue.
struct Style {
    RunStyle run;
    int alignment = 2;
    Margins margins{10, 10, 10};
    BorderStyle borderStyle = BorderStyle::OutlineAndShadow;
};

// SSA's own default: Arial 20, white on a black outline and shadow of 2.
Style DefaultStyle();

class StyleTable {
  public:
    // Reads a Style line's fields as the format names them into the table,
    // reporting what it steps over at `line`.
    void Read(int line, std::string_view value, const std::vector<Field>& format, bool legacy,
              Document& doc);

    // The style of that name, else one differing only in case; nullptr if none.
    const Style* Find(std::string_view name) const;
    // Find, else Default, else DefaultStyle().
    const Style& FindOrDefault(std::string_view name) const;

  private:
    std::map<std::string, Style, std::less<>> styles_;
    std::map<std::string, std::string, std::less<>> lowerNames_;
    std::vector<std::string_view> fields_;
    Style fallback_ = DefaultStyle();
};

}  // namespace subtitles::ssa
