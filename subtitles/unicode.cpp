#include "subtitles/unicode.h"

#include <cstdint>
#include <cstring>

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

}  // namespace

void AppendUtf16(std::u16string& out, std::string_view utf8) {
    // The exact room for valid text first (one unit per lead byte, two for
    // four-byte sequences), so a run's text is allocated once and not twice too
    // large; malformed text may need more and grows below.
    const std::size_t units = Utf16Units(utf8);
    const std::size_t base = out.size();
    out.resize(base + units);
    char16_t* dest = out.data() + base;
    char16_t* limit = out.data() + out.size();
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Runs of ASCII, eight bytes at a time.
        while (pos + 8 <= size && limit - dest >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + pos, sizeof word);
            if (word & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) dest[k] = bytes[pos + k];
            dest += 8;
            pos += 8;
        }
        if (pos >= size) break;
        const unsigned char lead = bytes[pos];
        // Malformed text can need more units than counted: grow by the most the
        // rest could need.
        if (limit - dest < (lead < 0xF0 ? 1 : 2)) {
            const std::size_t written = static_cast<std::size_t>(dest - out.data());
            out.resize(written + 2 + (size - pos));
            dest = out.data() + written;
            limit = out.data() + out.size();
        }
        if (lead < 0x80) {
            *dest++ = lead;
            ++pos;
        } else if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size &&
                   (bytes[pos + 1] & 0xC0) == 0x80) {
            // A word of two-byte letters (Cyrillic, Greek) in one go.
            do {
                *dest++ =
                    static_cast<char16_t>(((bytes[pos] & 0x1F) << 6) | (bytes[pos + 1] & 0x3F));
                pos += 2;
            } while (pos + 1 < size && dest < limit && bytes[pos] >= 0xC2 && bytes[pos] <= 0xDF &&
                     (bytes[pos + 1] & 0xC0) == 0x80);
        } else {
            const char32_t code = NextUtf8(utf8, pos);
            if (code >= 0x10000) {
                *dest++ = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
                *dest++ = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            } else {
                *dest++ = static_cast<char16_t>(code);
            }
        }
    }
    out.resize(static_cast<std::size_t>(dest - out.data()));
}

std::size_t ValidUtf8Prefix(std::string_view text) {
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        // Runs of ASCII, eight bytes at a time.
        while (pos + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if (word & 0x8080808080808080ull) break;
            pos += 8;
        }
        if (pos >= size) break;
        const unsigned char lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        // Two-byte sequences (Cyrillic, accented Latin) without the general decoder.
        const auto twoByte = [&](std::size_t at) {
            const unsigned char first = static_cast<unsigned char>(text[at]);
            return first >= 0xC2 && first <= 0xDF && at + 1 < size &&
                   (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80;
        };
        if (twoByte(pos)) {
            do {
                pos += 2;
            } while (pos < size && twoByte(pos));
            continue;
        }
        const std::size_t before = pos;
        if (NextUtf8(text, pos) == kReplacementChar && pos == before + 1) {
            // U+FFFD itself is three bytes; one byte consumed means malformed.
            return before;
        }
    }
    return size;
}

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
