// The fields of an SSA/ASS Dialogue line: what an event needs of them, read
// in the order its Format line gives.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "subtitles/ssa_style.h"

namespace subtitles::ssa {

// In an order without padding: a script's events are many, so each byte counts.
struct DialogueFields {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::string_view style;  // without the v4 '*'
    std::string_view text;
    int layer = 0;
    int marginL = 0;
    int marginR = 0;
    int marginV = 0;

    bool operator==(const DialogueFields&) const = default;
};

// Reads value (the line after "Dialogue:") as `format` orders it. Empty when
// the event is to be drawn, else why it is skipped (told at its line).
std::string ReadDialogue(std::string_view value, std::span<const Field> format,
                         DialogueFields& out);

// The two standard orders: v4+'s Layer, Start, End, Style, Name, MarginL,
// MarginR, MarginV, Effect, Text, and v4's, whose first field (Marked) is not read.
enum class UsualOrder { None, V4Plus, V4 };
UsualOrder UsualDialogueOrder(std::span<const Field> format);

// The quick way for a line in a standard order written as nearly every script
// writes it (plain digits, H:MM:SS.CC times, an end not before the start).
// True only when out holds what ReadDialogue would give; false leaves the line
// to ReadDialogue.
bool ReadUsualDialogue(std::string_view value, UsualOrder order, DialogueFields& out);

}  // namespace subtitles::ssa
