/*
 * Builds lookup tables for Windows code pages from the platform's decoder and converts text to
 * UTF-8 with them. The constructor tries each high byte alone, then each pair behind a possible
 * lead byte, and stores the single characters as ready UTF-8 as well. For creates each table once,
 * on first request, and shares it between callers. AppendUtf8 then works from the tables without
 * calling the decoder: ASCII is copied, single bytes are looked up and only pairs are encoded on
 * the spot.
 */
#include "subtitles/code_page_table.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "subtitles/code_page.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

// A page maps a byte to a C1 control where it defines nothing (Windows does so
// for 0x81 in 1252); that is no character a subtitle holds.
bool Usable(char32_t code) { return code >= 0xA0 && code != 0xFFFD; }

// The position in this list also selects the once flag and the table in For, and an encoding not
// listed gets no table there.
constexpr TextEncoding kPages[] = {
    TextEncoding::Windows1250, TextEncoding::Windows1251, TextEncoding::Windows1252,
    TextEncoding::Windows1253, TextEncoding::Windows1254, TextEncoding::Windows1255,
    TextEncoding::Windows1256, TextEncoding::Windows1257, TextEncoding::Windows1258,
    TextEncoding::Windows874,  TextEncoding::Windows932,  TextEncoding::Windows936,
    TextEncoding::Windows949,  TextEncoding::Windows950,
};

}  // namespace

// Zero stands for an encoding that is no code page here; the constructor then opens no decoder and
// the table stays unusable.
unsigned CodePageNumber(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Windows1250:
            return 1250;
        case TextEncoding::Windows1251:
            return 1251;
        case TextEncoding::Windows1252:
            return 1252;
        case TextEncoding::Windows1253:
            return 1253;
        case TextEncoding::Windows1254:
            return 1254;
        case TextEncoding::Windows1255:
            return 1255;
        case TextEncoding::Windows1256:
            return 1256;
        case TextEncoding::Windows1257:
            return 1257;
        case TextEncoding::Windows1258:
            return 1258;
        case TextEncoding::Windows874:
            return 874;
        case TextEncoding::Windows932:
            return 932;
        case TextEncoding::Windows936:
            return 936;
        case TextEncoding::Windows949:
            return 949;
        case TextEncoding::Windows950:
            return 950;
        default:
            return 0;
    }
}

CodePageTable::CodePageTable(TextEncoding encoding) : encoding_(encoding) {
    const unsigned number = CodePageNumber(encoding);
    const std::unique_ptr<CodePageDecoder> decoder = number ? OpenCodePage(number) : nullptr;
    if (!decoder) return;
    const bool doubleByte = number == 932 || number == 936 || number == 949 || number == 950;
    std::u16string units;
    char bytes[2];
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        bytes[0] = static_cast<char>(byte);
        units.clear();
        char32_t code = 0;
        // Asking for exactly one UTF-16 unit keeps out surrogate pairs, so each stored code needs
        // at most three bytes of UTF-8.
        if (decoder->DecodeCharacter(std::string_view(bytes, 1), units) && units.size() == 1 &&
            Usable(units[0])) {
            code = units[0];
        } else if (doubleByte) {
            code = kLead;  // confirmed below by its pairs
        }
        single_[byte - 0x80] = code;
    }
    if (doubleByte) {
        // One row for each byte from 0x80 and one column for each trail byte from kFirstTrail; 0
        // marks a pair that means nothing.
        pairs_.assign(128 * kTrails, 0);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            // A byte that is a character by itself leads no pair, such as the half-width katakana
            // of page 932.
            if (single_[lead - 0x80] != kLead) continue;
            bool any = false;
            bytes[0] = static_cast<char>(lead);
            for (unsigned trail = kFirstTrail; trail <= 0xFE; ++trail) {
                bytes[1] = static_cast<char>(trail);
                units.clear();
                if (decoder->DecodeCharacter(std::string_view(bytes, 2), units) &&
                    units.size() == 1 && Usable(units[0])) {
                    pairs_[(lead - 0x80) * kTrails + (trail - kFirstTrail)] = units[0];
                    any = true;
                }
            }
            // With no valid pair behind it the byte is undefined, not a lead, and will be written
            // as the replacement character.
            if (!any) single_[lead - 0x80] = 0;
        }
        // 0x80 and 0xFF lead no pair in any of these pages.
        if (single_[0] == kLead) single_[0] = 0;
        if (single_[0x7F] == kLead) single_[0x7F] = 0;
    }
    for (std::size_t i = 0; i < single_.size(); ++i) {
        const char32_t code = single_[i];
        if (code == kLead) continue;
        std::string utf8;
        // The qualification is needed: inside the class the plain name finds the member function
        // of the same name.
        subtitles::AppendUtf8(utf8, code == 0 ? kReplacementChar : code);
        // Only the bytes in use are copied. AppendUtf8 tells the length from the third byte, which
        // has to stay zero for a two-byte character: 0xE9 in page 1252 becomes C3 A9, while 0x80,
        // the euro sign, fills three bytes.
        std::memcpy(singleUtf8_[i].data(), utf8.data(), utf8.size());
    }
    doubleByte_ = doubleByte;
    valid_ = true;
}

const CodePageTable* CodePageTable::For(TextEncoding encoding) {
    static std::once_flag once[std::size(kPages)];
    static std::unique_ptr<CodePageTable> tables[std::size(kPages)];
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        if (kPages[i] != encoding) continue;
        // Threads asking for the same page at once wait for a single build. A table that turned
        // out invalid is kept too, so later calls return null without opening the decoder again.
        std::call_once(once[i], [&] { tables[i] = std::make_unique<CodePageTable>(encoding); });
        return tables[i]->valid() ? tables[i].get() : nullptr;
    }
    return nullptr;
}

void CodePageTable::AppendUtf8(std::string& out, std::string_view bytes) const {
    // Written through a pointer into room for the longest result (three bytes
    // of UTF-8 per byte), then cut to size: one append per byte costs more than
    // the lookup itself.
    const std::size_t base = out.size();
    // The single-byte path writes four bytes even when three or two count, so at the very end it
    // can reach one byte past the longest result.
    out.resize(base + bytes.size() * 3 + 1);  // +1: the last four-byte copy
    char* dest = out.data() + base;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while (pos < size) {
        // Runs of ASCII, eight bytes at a time.
        while (pos + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, in + pos, sizeof word);
            // Any high bit in the word ends the run. The ASCII bytes before it are then taken one
            // at a time below, and the fast loop is tried again after each.
            if (word & 0x8080808080808080ull) break;
            std::memcpy(dest, &word, sizeof word);
            dest += 8;
            pos += 8;
        }
        if (pos >= size) break;
        const unsigned char byte = in[pos];
        if (byte < 0x80) {
            *dest++ = static_cast<char>(byte);
            ++pos;
            continue;
        }
        if (single_[byte - 0x80] != kLead) {
            // Always four bytes copied; the length says how many count.
            const std::array<char, 4>& utf8 = singleUtf8_[byte - 0x80];
            std::memcpy(dest, utf8.data(), 4);
            dest += utf8[2] != 0 ? 3 : 2;
            ++pos;
            continue;
        }
        // Nothing else in this branch moves pos, so the loop relies on Next to step past what it
        // read. A result of 0 means no character and becomes the replacement character.
        char32_t code = Next(bytes, pos);
        if (code == 0) code = kReplacementChar;
        // Pairs decode to the BMP beyond U+0800 or below: two or three bytes.
        if (code < 0x800) {
            *dest++ = static_cast<char>(0xC0 | (code >> 6));
            *dest++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *dest++ = static_cast<char>(0xE0 | (code >> 12));
            *dest++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *dest++ = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Drops the spare room, leaving what the caller had in the string followed by the converted
    // text.
    out.resize(static_cast<std::size_t>(dest - out.data()));
}

}  // namespace subtitles
