#include "subtitles/unicode.h"

#include <cstdint>
#include <cstring>

#include "subtitles/utf8_blocks.h"

namespace subtitles {

void AppendUtf8(std::string& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementChar;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

char32_t NextUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementChar;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacementChar;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacementChar;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return kReplacementChar;
    }
    pos += length;
    return code;
}

namespace {

// How many bytes of w have their bit 7 set, given no other bit is: the multiply
// sums the bytes into the top one (portable, where a popcount may be a call).
std::size_t CountHighBits(std::uint64_t w) {
    return static_cast<std::size_t>(((w >> 7) * 0x0101010101010101ull) >> 56);
}

// Units of valid UTF-8 as UTF-16: every byte but continuation bytes (10xxxxxx),
// and one more for each lead of a four-byte sequence (11110xxx).
std::size_t Utf16Units(std::string_view utf8) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::size_t size = utf8.size();
    std::size_t skipped = 0;
    std::size_t extra = 0;
    std::size_t pos = 0;
    for (; pos + 8 <= size; pos += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, utf8.data() + pos, sizeof w);
        if ((w & kHigh) == 0) continue;
        // Bit 7 of each byte tested with bits 6, 5 and 4 of the same byte shifted up to it.
        skipped += CountHighBits(w & ~(w << 1) & kHigh);
        extra += CountHighBits(w & (w << 1) & (w << 2) & (w << 3) & kHigh);
    }
    for (; pos < size; ++pos) {
        const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
        skipped += (byte & 0xC0) == 0x80;
        extra += byte >= 0xF0;
    }
    return size - skipped + extra;
}

// One sequence at a time, into a string without room to spare.
std::size_t AppendSlowly(std::u16string& out, std::string_view utf8, const StopBytes& stops) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
        if (stops.Has(byte)) break;
        const char32_t code = NextUtf8(utf8, pos);
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return pos;
}

}  // namespace

std::size_t AppendUtf16Until(std::u16string& out, std::string_view utf8, const StopBytes& stops) {
    const std::size_t base = out.size();
    const std::size_t size = utf8.size();
    // No sequence, valid or not, gives more units than it has bytes: with room
    // for that many the text is written in whole blocks and the string cut to
    // what was written. A string that must grow gets the exact size of valid
    // text, so that it is not allocated twice too large.
    if (out.capacity() - base < size) {
        out.reserve(base + Utf16Units(utf8));
        if (out.capacity() - base < size) return AppendSlowly(out, utf8, stops);
    }
    out.resize(base + size);
    std::size_t units = 0;
    const std::size_t taken = WidenUtf8(utf8.data(), size, out.data() + base, stops, units);
    out.resize(base + units);
    return taken;
}

void AppendUtf16(std::u16string& out, std::string_view utf8) {
    AppendUtf16Until(out, utf8, StopBytes());
}

std::size_t ValidUtf8Prefix(std::string_view text) { return CheckUtf8Prefix(text).length; }

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, code);
    }
    return out;
}

}  // namespace subtitles
