#include "subtitles/text_decoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "subtitles/unicode.h"

namespace subtitles {
namespace {

constexpr char16_t kUndefined = 0xFFFD;

// 0x80..0xBF of Windows-1251; 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A,     0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C,     0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408,     0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE,     0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116,     0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// 0x80..0x9F of Windows-1252; the rest is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC,     kUndefined, 0x201A, 0x0192, 0x201E, 0x2026,     0x2020, 0x2021,
    0x02C6,     0x2030,     0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018,     0x2019, 0x201C, 0x201D, 0x2022,     0x2013, 0x2014,
    0x02DC,     0x2122,     0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178};

char32_t CodePageChar(unsigned char byte, TextEncoding codePage) {
    if (byte < 0x80) return byte;
    if (codePage == TextEncoding::Windows1251) {
        if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
        return kCp1251High[byte - 0x80];
    }
    if (byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

void AppendWide(std::string& out, std::string_view bytes, TextEncoding encoding) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    if (encoding == TextEncoding::Utf32Le || encoding == TextEncoding::Utf32Be) {
        const bool le = encoding == TextEncoding::Utf32Le;
        std::size_t i = 0;
        for (; i + 4 <= bytes.size(); i += 4) {
            const std::uint32_t code =
                le ? byte(i) | byte(i + 1) << 8 | byte(i + 2) << 16 | byte(i + 3) << 24
                   : byte(i + 3) | byte(i + 2) << 8 | byte(i + 1) << 16 | byte(i) << 24;
            AppendUtf8(out, code);  // out-of-range values become U+FFFD there
        }
        if (i != bytes.size()) AppendUtf8(out, kReplacementChar);
        return;
    }
    const bool le = encoding == TextEncoding::Utf16Le;
    const auto unit = [&](std::size_t i) -> char32_t {
        return le ? byte(i) | byte(i + 1) << 8 : byte(i + 1) | byte(i) << 8;
    };
    std::size_t i = 0;
    while (i + 2 <= bytes.size()) {
        const char32_t first = unit(i);
        i += 2;
        if (first >= 0xD800 && first <= 0xDBFF && i + 2 <= bytes.size()) {
            const char32_t second = unit(i);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, first);  // a lone surrogate becomes U+FFFD there
    }
    if (i != bytes.size()) AppendUtf8(out, kReplacementChar);
}

void AppendRepairedUtf8(std::string& out, std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t valid = ValidUtf8Prefix(text.substr(pos));
        out.append(text.substr(pos, valid));
        pos += valid;
        if (pos < text.size()) {
            NextUtf8(text, pos);
            AppendUtf8(out, kReplacementChar);
        }
    }
}

// Mostly UTF-8 with a few damaged bytes is still UTF-8: count both kinds.
bool LooksLikeDamagedUtf8(std::string_view text) {
    std::size_t multibyte = 0;
    std::size_t malformed = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t before = pos;
        NextUtf8(text, pos);
        if (pos == before + 1) {
            ++malformed;
        } else {
            ++multibyte;
        }
    }
    // In code-page text a valid sequence is a rare accident, while every letter
    // above ASCII is a malformed one.
    return multibyte > 0 && multibyte >= 2 * malformed;
}

}  // namespace

TextEncoding SniffWideEncoding(std::string_view bytes, std::size_t* bomLength) {
    const auto starts = [&](std::string_view prefix) { return bytes.starts_with(prefix); };
    std::size_t bom = 0;
    TextEncoding encoding = TextEncoding::Utf8;
    using namespace std::string_view_literals;
    if (starts("\xEF\xBB\xBF"sv)) {
        bom = 3;
    } else if (starts("\xFF\xFE\x00\x00"sv)) {
        bom = 4, encoding = TextEncoding::Utf32Le;
    } else if (starts("\x00\x00\xFE\xFF"sv)) {
        bom = 4, encoding = TextEncoding::Utf32Be;
    } else if (starts("\xFF\xFE"sv)) {
        bom = 2, encoding = TextEncoding::Utf16Le;
    } else if (starts("\xFE\xFF"sv)) {
        bom = 2, encoding = TextEncoding::Utf16Be;
    } else {
        // No mark: wide text shows NULs in fixed byte positions (ASCII digits,
        // spaces and line ends in UTF-16 even when its words are Cyrillic).
        const std::size_t n = std::min<std::size_t>(bytes.size(), 512) & ~std::size_t{3};
        std::size_t zeros[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\0') ++zeros[i % 4];
        }
        const std::size_t quarter = n / 4;
        if (n >= 8) {
            if (zeros[2] + zeros[3] >= 2 * quarter * 9 / 10 && zeros[0] == 0) {
                encoding = TextEncoding::Utf32Le;
            } else if (zeros[0] + zeros[1] >= 2 * quarter * 9 / 10 && zeros[3] == 0) {
                encoding = TextEncoding::Utf32Be;
            } else if (zeros[1] + zeros[3] >= quarter / 2 && zeros[0] + zeros[2] == 0) {
                encoding = TextEncoding::Utf16Le;
            } else if (zeros[0] + zeros[2] >= quarter / 2 && zeros[1] + zeros[3] == 0) {
                encoding = TextEncoding::Utf16Be;
            }
        }
    }
    if (bomLength) *bomLength = bom;
    return encoding;
}

TextEncoding GuessSingleByteEncoding(std::string_view bytes) {
    // A letter byte (>= 0xC0: Cyrillic in 1251, accented Latin in 1252) votes by
    // its neighbours: beside an ASCII letter it is an accent inside a Latin word
    // ("für", "été"); beside another letter byte, with no ASCII letter, it is a
    // Cyrillic word. One-letter words ("и", "à") do not vote.
    const auto letterByte = [](unsigned char byte) {
        return byte >= 0xC0 || byte == 0xA8 || byte == 0xB8;  // Ё ё
    };
    const auto asciiLetter = [](unsigned char byte) {
        return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    };
    std::size_t cyrillic = 0;
    std::size_t latin = 0;
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (!letterByte(byte)) continue;
        const unsigned char before = i > 0 ? static_cast<unsigned char>(bytes[i - 1]) : ' ';
        const unsigned char after = i + 1 < size ? static_cast<unsigned char>(bytes[i + 1]) : ' ';
        if (asciiLetter(before) || asciiLetter(after)) {
            ++latin;
        } else if (letterByte(before) || letterByte(after)) {
            ++cyrillic;
        }
    }
    return cyrillic > latin ? TextEncoding::Windows1251 : TextEncoding::Windows1252;
}

void AppendCodePage(std::string& out, std::string_view bytes, TextEncoding codePage) {
    out.reserve(out.size() + bytes.size() * 2);
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            AppendUtf8(out, CodePageChar(byte, codePage));
        }
    }
}

std::string_view ReplaceNulCharacters(std::string_view text, std::string& storage) {
    const std::size_t last = text.find_last_not_of('\0');
    text = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    if (text.find('\0') == std::string_view::npos) return text;
    storage.clear();
    storage.reserve(text.size() + 16);
    std::size_t pos = 0;
    for (std::size_t nul = text.find('\0'); nul != std::string_view::npos;
         nul = text.find('\0', pos)) {
        storage.append(text.substr(pos, nul - pos));
        AppendUtf8(storage, kReplacementChar);
        pos = nul + 1;
    }
    storage.append(text.substr(pos));
    return storage;
}

DecodedText DecodeText(std::string_view bytes, std::string& storage) {
    std::size_t bom = 0;
    const TextEncoding wide = SniffWideEncoding(bytes, &bom);
    const std::string_view body = bytes.substr(bom);
    storage.clear();
    if (wide != TextEncoding::Utf8) {
        storage.reserve(body.size());
        AppendWide(storage, body, wide);
        return {wide, storage};
    }
    if (ValidUtf8Prefix(body) == body.size()) return {TextEncoding::Utf8, body};
    if (bom != 0 || LooksLikeDamagedUtf8(body)) {
        storage.reserve(body.size() + 16);
        AppendRepairedUtf8(storage, body);
        return {TextEncoding::Utf8, storage};
    }
    const TextEncoding codePage = GuessSingleByteEncoding(body);
    AppendCodePage(storage, body, codePage);
    return {codePage, storage};
}

}  // namespace subtitles
