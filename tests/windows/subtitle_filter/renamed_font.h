// A font no system has, for the tests of embedded fonts.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// One of Wine's Tahoma files (tahoma.ttf, tahomabd.ttf) with every "Tahoma" of its
// name table renamed to the six letters of `to`: a script's embedded font that no
// system has.
inline std::vector<std::uint8_t> RenamedTahoma(const wchar_t* file, const char* to) {
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    std::ifstream in(std::filesystem::path(windows) / L"Fonts" / file, std::ios::binary);
    std::vector<std::uint8_t> font{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    if (font.size() < 12) return {};
    const unsigned tables = font[4] << 8 | font[5];
    for (unsigned t = 0; t < tables && 12 + 16 * (t + 1) <= font.size(); ++t) {
        const std::uint8_t* entry = font.data() + 12 + 16 * t;
        if (std::memcmp(entry, "name", 4) != 0) continue;
        const std::size_t offset = entry[8] << 24 | entry[9] << 16 | entry[10] << 8 | entry[11];
        const std::size_t length = entry[12] << 24 | entry[13] << 16 | entry[14] << 8 | entry[15];
        for (std::size_t i = offset; i + 12 <= std::min(font.size(), offset + length); ++i) {
            // UTF-16BE and single-byte copies of the name.
            bool wide = true, narrow = true;
            for (std::size_t k = 0; k < 6; ++k) {
                wide = wide && font[i + 2 * k] == 0 && font[i + 2 * k + 1] == "Tahoma"[k];
                narrow = narrow && font[i + k] == "Tahoma"[k];
            }
            for (std::size_t k = 0; k < 6 && wide; ++k) font[i + 2 * k + 1] = to[k];
            for (std::size_t k = 0; k < 6 && narrow; ++k) font[i + k] = to[k];
        }
    }
    return font;
}
