// UTF-8 and UTF-16 conversions the decoder and the parsers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "subtitles/utf8_blocks.h"

namespace subtitles {

inline constexpr char32_t kReplacementChar = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code);

// Decodes one UTF-8 sequence at text[pos]; on a malformed or truncated one
// returns kReplacementChar and advances by one byte (so nothing is lost after it).
char32_t NextUtf8(std::string_view text, std::size_t& pos);

// Appends text as UTF-16; malformed UTF-8 becomes U+FFFD.
void AppendUtf16(std::u16string& out, std::string_view utf8);

// Appends utf8 up to its first byte in stops; returns the bytes taken.
std::size_t AppendUtf16Until(std::u16string& out, std::string_view utf8, const StopBytes& stops);

// The longest prefix of a text that is valid UTF-8.
struct Utf8Prefix {
    std::size_t length = 0;
    bool holdsNul = false;  // a NUL character within it
};

// One pass for both: the decoder passes text without NULs on unread again.
Utf8Prefix CheckUtf8Prefix(std::string_view text);

// Length of the longest prefix of text that is valid UTF-8.
std::size_t ValidUtf8Prefix(std::string_view text);

std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace subtitles
