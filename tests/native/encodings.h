// Test-side encoders, written from the code page layouts (Cyrillic А..я are
// 0xC0..0xFF in 1251, Ё/ё 0xA8/0xB8; Latin-1 letters keep their code in 1252),
// so the decoder's tables are checked against an independent mapping.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/unicode.h"

namespace subtitles::test_support {

// Moves pos past the character it returns, which is why the loops below have no increment of their
// own.
inline char32_t Decode(std::string_view utf8, std::size_t& pos) { return NextUtf8(utf8, pos); }

inline std::string ToCp1251(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = Decode(utf8, pos);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x410 && c <= 0x44F) {
            out.push_back(static_cast<char>(0xC0 + (c - 0x410)));
        } else if (c == U'Ё') {
            out.push_back('\xA8');
        } else if (c == U'ё') {
            out.push_back('\xB8');
        } else if (c == U'«') {
            out.push_back('\xAB');
        } else if (c == U'»') {
            out.push_back('\xBB');
        } else if (c == U'—') {
            out.push_back('\x97');
        } else if (c == U'€') {
            out.push_back('\x88');
        } else if (c == U'№') {
            out.push_back('\xB9');
        } else {
            // A character without a case fails the test and adds no byte, so a new sample may need
            // a new branch here.
            ADD_FAILURE() << "no 1251 byte for U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    return out;
}

inline std::string ToCp1252(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const char32_t c = Decode(utf8, pos);
        // Bytes 0x80 to 0x9F are where 1252 departs from Latin-1, so code points in that range are
        // refused here and the characters 1252 puts there are listed one by one.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
        } else if (c == U'€') {
            out.push_back('\x80');
        } else if (c == U'“') {
            out.push_back('\x93');
        } else if (c == U'”') {
            out.push_back('\x94');
        } else if (c == U'œ') {
            out.push_back('\x9C');
        } else if (c == U'—') {
            out.push_back('\x97');
        } else {
            ADD_FAILURE() << "no 1252 byte for U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    return out;
}

// Writes UTF-16 for unitBytes 2 and UTF-32 for 4. The byte order mark is put in front as an
// ordinary code, so it takes the same byte order as the text.
inline std::string ToWide(std::string_view utf8, int unitBytes, bool littleEndian, bool bom) {
    std::vector<char32_t> codes;
    if (bom) codes.push_back(0xFEFF);
    for (std::size_t pos = 0; pos < utf8.size();) codes.push_back(Decode(utf8, pos));
    std::string out;
    const auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            // Little-endian starts with the lowest byte: in two bytes U+20AC becomes AC 20,
            // otherwise 20 AC.
            const int shift = littleEndian ? 8 * i : 8 * (unitBytes - 1 - i);
            out.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    };
    for (const char32_t c : codes) {
        // Beyond U+FFFF, UTF-16 needs a surrogate pair. For U+1F600 the remainder is 0xF600: its
        // upper bits 0x3D give D83D, its lower ten bits 0x200 give DE00. UTF-32 holds the code in
        // one unit.
        if (unitBytes == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

}  // namespace subtitles::test_support
