/*
 * Turns Format lines into lists of field ids and Style lines into named styles that events can
 * look up. A format list has one entry for each comma-separated column, and StyleTable::Read walks
 * it in step with the split value, so position alone ties a value to its meaning. Read starts from
 * DefaultStyle and overwrites what the line supplies, then files the result under its exact name
 * and records that spelling under a lower-case key. Find and FindOrDefault read those two maps, so
 * a style can be found only once its line has been read.
 */
#include "subtitles/ssa_style.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "subtitles/cue_builder.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles::ssa {

namespace {

struct Entry {
    std::string_view name;
    Field field;
};

// Searched from the top, ignoring case. Two names lead to OutlineColour; as Read applies columns
// in order, a format naming both keeps the value of the later column.
constexpr Entry kStyleFields[] = {
    {"name", Field::Name},
    {"fontname", Field::FontName},
    {"fontsize", Field::FontSize},
    {"primarycolour", Field::PrimaryColour},
    {"secondarycolour", Field::SecondaryColour},
    {"outlinecolour", Field::OutlineColour},
    {"tertiarycolour", Field::OutlineColour},  // v4's name for it
    {"backcolour", Field::BackColour},
    {"bold", Field::Bold},
    {"italic", Field::Italic},
    {"underline", Field::Underline},
    {"strikeout", Field::StrikeOut},
    {"scalex", Field::ScaleX},
    {"scaley", Field::ScaleY},
    {"spacing", Field::Spacing},
    {"angle", Field::Angle},
    {"borderstyle", Field::BorderStyle},
    {"outline", Field::Outline},
    {"shadow", Field::Shadow},
    {"alignment", Field::Alignment},
    {"marginl", Field::MarginL},
    {"marginr", Field::MarginR},
    {"marginv", Field::MarginV},
    {"encoding", Field::Encoding},
};
// Marked, Name and Effect have no entry, so these columns come out as Unknown but still hold their
// place in the list.
constexpr Entry kEventFields[] = {
    {"layer", Field::Layer},     {"start", Field::Start},     {"end", Field::End},
    {"style", Field::StyleName}, {"marginl", Field::MarginL}, {"marginr", Field::MarginR},
    {"marginv", Field::MarginV}, {"text", Field::Text},
};

// The two tables stay apart because a word can mean different things in each: "Name" is the
// style's name in a style format, but Unknown in an event format.
Field FieldNamed(std::string_view name, bool events) {
    name = Trim(name);
    if (events) {
        for (const Entry& e : kEventFields) {
            if (EqualsNoCase(name, e.name)) return e.field;
        }
    } else {
        for (const Entry& e : kStyleFields) {
            if (EqualsNoCase(name, e.name)) return e.field;
        }
    }
    return Field::Unknown;
}

// AlphaLevel is in no table, yet has to stay in this list: without it the format would count 17
// fields instead of 18, and Encoding would be matched to the wrong column.
constexpr std::string_view kV4StyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
    "Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "AlphaLevel, Encoding";
constexpr std::string_view kV4PlusStyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding";
constexpr std::string_view kV4EventFormat =
    "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::string_view kV4PlusEventFormat =
    "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

// Bounds of the style's numbers; beyond them a value is clamped with an issue.
constexpr double kMaxFontSize = 10000;
constexpr double kMaxBorder = 1000;
// A factor, where the style line gives a percentage; Read multiplies it by 100 to get its bound.
constexpr double kMaxScale = 100;  // 10000%
constexpr double kMaxSpacing = 10000;

}  // namespace

// The result is never empty: an empty list gives a single Unknown, and "Name,,Bold" gives Name,
// Unknown, Bold.
std::vector<Field> ReadFormat(std::string_view list, bool events) {
    std::vector<Field> fields;
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a comma left, substr takes all the rest, so the last name is stored before the
        // loop ends.
        fields.push_back(FieldNamed(list.substr(0, comma), events));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return fields;
}

std::vector<Field> DefaultFormat(bool events, bool v4Plus) {
    if (events) return ReadFormat(v4Plus ? kV4PlusEventFormat : kV4EventFormat, true);
    return ReadFormat(v4Plus ? kV4PlusStyleFormat : kV4StyleFormat, false);
}

Style DefaultStyle() {
    Style style;
    style.run.font = 0;  // kDefaultFontName, in every document
    style.run.fontSize = 20;
    // Red, green, blue, then opacity: 255 is fully opaque.
    style.run.primary = {255, 255, 255, 255};
    style.run.secondary = {255, 0, 0, 255};
    style.run.outline = {0, 0, 0, 255};
    style.run.back = {0, 0, 0, 255};
    style.run.borderX = style.run.borderY = 2;
    style.run.shadowX = style.run.shadowY = 2;
    return style;
}

void StyleTable::Read(int number, std::string_view value, const std::vector<Field>& format,
                      bool legacy, Document& doc) {
    // A style's last field is a number, so a style line splits at every comma.
    if (!SplitFields(value, format.size(), fields_)) {
        AddIssue(doc, number,
                 "Style line has " + std::to_string(fields_.size()) +
                     " fields, its Format line names " + std::to_string(format.size()) +
                     "; style ignored");
        return;
    }
    // Columns that are absent, Unknown or unreadable leave these defaults standing.
    Style style = DefaultStyle();
    RunStyle& run = style.run;
    // Stands when the format has no Name column. Issues quote the name as known so far, so a
    // column ahead of Name is reported under "Default".
    std::string name = "Default";
    for (std::size_t i = 0; i < format.size(); ++i) {
        const std::string_view f = Trim(fields_[i]);
        auto integer = [&]() { return LeadingInteger(f); };
        auto colour = [&](Colour& target) {
            if (const auto v = ReadColourValue(f)) {
                target = ColourOf(*v);
            } else {
                AddIssue(doc, number,
                         "style " + Quoted(name) + " has an unreadable colour " + Quoted(f));
            }
        };
        // A number within [low, high], else clamped there with an issue.
        auto bounded = [&](double& target, double low, double high, double fallback) {
            const double v = LeadingNumber(f).value_or(fallback);
            target = std::clamp(v, low, high);
            if (target != v) {
                AddIssue(doc, number,
                         "style " + Quoted(name) + " has an out-of-range value " + Quoted(f));
            }
        };
        switch (format[i]) {
            case Field::Name: {
                std::string_view n = f;
                if (!n.empty() && n.front() == '*') n.remove_prefix(1);  // v4 marks the default so
                name = std::string(n);
                break;
            }
            case Field::FontName:
                // An empty name keeps font 0, the default.
                if (!f.empty()) run.font = doc.fontNames.InternUtf8(f);
                break;
            case Field::FontSize:
                // Unlike the bounded values, a bad size is not clamped: zero, negative, oversized
                // or missing, it leaves the default of 20.
                if (const auto v = LeadingNumber(f); v && *v > 0 && *v <= kMaxFontSize) {
                    run.fontSize = *v;
                } else {
                    AddIssue(doc, number,
                             "style " + Quoted(name) + " has an unusable font size " + Quoted(f));
                }
                break;
            case Field::PrimaryColour:
                colour(run.primary);
                break;
            case Field::SecondaryColour:
                colour(run.secondary);
                break;
            case Field::OutlineColour:
                colour(run.outline);
                break;
            case Field::BackColour:
                colour(run.back);
                break;
            case Field::Bold: {
                const std::int64_t v = integer().value_or(0);
                // From 100 to 1000 the number is itself the weight, so 600 stays 600; anything
                // else is a plain on/off flag giving 700 or 400.
                run.weight = v >= 100 && v <= 1000 ? static_cast<int>(v) : Truthy(v) ? 700 : 400;
                break;
            }
            case Field::Italic:
                run.italic = Truthy(integer().value_or(0));
                break;
            case Field::Underline:
                run.underline = Truthy(integer().value_or(0));
                break;
            case Field::StrikeOut:
                run.strikeOut = Truthy(integer().value_or(0));
                break;
            case Field::ScaleX:
                // Checked as a percentage, then stored as a factor: 150 becomes 1.5, and 20000 is
                // clamped to 10000 and becomes 100.
                bounded(run.scaleX, 0, kMaxScale * 100, 100);
                run.scaleX /= 100;
                break;
            case Field::ScaleY:
                bounded(run.scaleY, 0, kMaxScale * 100, 100);
                run.scaleY /= 100;
                break;
            case Field::Spacing:
                bounded(run.spacing, -kMaxSpacing, kMaxSpacing, 0);
                break;
            case Field::Angle:
                bounded(run.rotZ, -1e6, 1e6, 0);
                break;
            case Field::BorderStyle:
                style.borderStyle = integer().value_or(1) == 3 ? BorderStyle::OpaqueBox
                                                               : BorderStyle::OutlineAndShadow;
                break;
            case Field::Outline:
                bounded(run.borderX, 0, kMaxBorder, 2);
                // The style has one width for both axes; copying after the clamp keeps the two
                // equal and within bounds.
                run.borderY = run.borderX;
                break;
            case Field::Shadow:
                bounded(run.shadowX, 0, kMaxBorder, 2);
                run.shadowY = run.shadowX;
                break;
            case Field::Alignment: {
                const std::int64_t a = integer().value_or(2);
                // Both numberings end as a numpad position from 1 to 9, with 0 for no such
                // position. In a v4+ script 10 gives 0, so the alignment stays at 2 and an issue
                // is added.
                const int numpad =
                    legacy ? NumpadFromLegacy(a) : (a >= 1 && a <= 9 ? static_cast<int>(a) : 0);
                if (numpad != 0) {
                    style.alignment = numpad;
                } else {
                    AddIssue(doc, number,
                             "style " + Quoted(name) + " has an unknown alignment " + Quoted(f));
                }
                break;
            }
            case Field::MarginL:
                style.margins.left = static_cast<int>(integer().value_or(10));
                break;
            case Field::MarginR:
                style.margins.right = static_cast<int>(integer().value_or(10));
                break;
            case Field::MarginV:
                style.margins.vertical = static_cast<int>(integer().value_or(10));
                break;
            case Field::Encoding:
                // -1: no character set, and the text laid out as a whole (libass's extension)
                run.encoding =
                    static_cast<int>(std::clamp<std::int64_t>(integer().value_or(1), -1, 255));
                break;
            // Unknown columns, and fields that belong to events, are passed over silently.
            default:
                break;
        }
    }
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    // Names differing only in case share this key, and the last one read owns it: after "Main" and
    // then "MAIN", a lookup of "main" gives "MAIN", while "Main" still finds its own style.
    lowerNames_[lower] = name;
    // A repeated name replaces the earlier style in place. Map nodes do not move, so pointers from
    // Find stay valid while the table lives, but would show the new contents.
    styles_[name] = std::move(style);
}

const Style* StyleTable::Find(std::string_view name) const {
    // An exact match wins and needs no string built, as the map's std::less<> compares string_view
    // directly.
    if (const auto it = styles_.find(name); it != styles_.end()) return &it->second;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    if (const auto l = lowerNames_.find(lower); l != lowerNames_.end()) {
        // Dereferenced unchecked: Read adds to both maps together and nothing is erased, so every
        // spelling in lowerNames_ is a key of styles_. Code that removes styles would have to keep
        // this true.
        return &styles_.find(l->second)->second;
    }
    return nullptr;
}

const Style& StyleTable::FindOrDefault(std::string_view name) const {
    if (const Style* found = Find(name)) return *found;
    const auto d = styles_.find(std::string_view("Default"));
    // fallback_ is a member, so the reference returned here lasts as long as the table.
    return d != styles_.end() ? d->second : fallback_;
}

}  // namespace subtitles::ssa
