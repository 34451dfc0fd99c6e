// Lookup tables of the Windows code pages subtitle files come in, derived once
// from the platform's decoder (code_page.h), so decoding and scoring a file is
// a table walk rather than a call per character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subtitles {

// The Windows code page of an encoding, or 0 for the Unicode ones.
unsigned CodePageNumber(TextEncoding encoding);

class CodePageTable {
  public:
    // The table of a code page encoding, built on first use (thread-safe);
    // nullptr for the Unicode encodings or a page the platform lacks.
    static const CodePageTable* For(TextEncoding encoding);

    TextEncoding encoding() const { return encoding_; }
    bool doubleByte() const { return doubleByte_; }

    // The character at bytes[pos], advancing past it; 0 for an undefined byte
    // or a broken double-byte sequence (one byte is then taken). ASCII is ASCII.
    char32_t Next(std::string_view bytes, std::size_t& pos) const {
        const unsigned char byte = static_cast<unsigned char>(bytes[pos++]);
        if (byte < 0x80) return byte;
        const char32_t single = single_[byte - 0x80];
        if (single != kLead) return single;
        if (pos < bytes.size()) {
            const unsigned char trail = static_cast<unsigned char>(bytes[pos]);
            if (trail >= kFirstTrail) {
                const char16_t pair = pairs_[(byte - 0x80) * kTrails + (trail - kFirstTrail)];
                if (pair != 0) {
                    ++pos;
                    return pair;
                }
            }
        }
        return 0;
    }

    // Appends the UTF-8 of bytes; undefined bytes become U+FFFD.
    void AppendUtf8(std::string& out, std::string_view bytes) const;

    explicit CodePageTable(TextEncoding encoding);  // for For(); empty when !valid()
    bool valid() const { return valid_; }

  private:
    static constexpr char32_t kLead = 0xFFFFFFFF;
    static constexpr unsigned kFirstTrail = 0x40;
    static constexpr unsigned kTrails = 0x100 - kFirstTrail;

    TextEncoding encoding_;
    bool valid_ = false;
    bool doubleByte_ = false;
    std::array<char32_t, 128> single_{};                 // 0x80..0xFF: the character, kLead, or 0
    std::array<std::array<char, 4>, 128> singleUtf8_{};  // its UTF-8, NUL-padded
    std::vector<char16_t> pairs_;  // [lead - 0x80][trail - 0x40], 0 when invalid
};

}  // namespace subtitles
