/*
 * Turns raw subtitle bytes into UTF-8 by trying the cheapest and surest evidence first. DecodeText
 * asks SniffWideEncoding for a mark or a NUL pattern, then checks the rest as UTF-8, then weighs
 * damaged UTF-8 against the code pages, whose scores come from ScoreCodePages. ExplainEncoding
 * repeats the same decisions in words, so a change to the order or the tests in one belongs in the
 * other too. The results are views into the caller's bytes or storage, and both must outlive them.
 */
#include "subtitles/text_decoding.h"

#include <algorithm>
#include <vector>
#include <cstdint>
#include <cstdio>

#include "subtitles/code_page_table.h"
#include "subtitles/encoding_detection.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

// Expects the mark to be gone already. Any encoding other than the two UTF-32 ones and Utf16Le is
// read as big-endian UTF-16.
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
        // One to three bytes left over from a cut-off file become a single U+FFFD.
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
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When the second unit
                // is no low surrogate, i stays on it, so the next round decodes it on its own.
                AppendUtf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, first);  // a lone surrogate becomes U+FFFD there
    }
    if (i != bytes.size()) AppendUtf8(out, kReplacementChar);
}

// Copies each valid run whole, then puts one U+FFFD for whatever NextUtf8 steps over. The loop
// ends only because that call moves pos forward.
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
        // A valid sequence above ASCII takes at least two bytes, so a step of one marks a
        // malformed byte. With 3 malformed bytes, 6 valid sequences are needed for the text to
        // pass as UTF-8.
        if (pos == before + 1) {
            // Code-page text shows itself within its first few dozen letters.
            if (++malformed >= 64 && multibyte < 2 * malformed) return false;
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
    // The sv suffix keeps the NULs inside the UTF-32 marks; as plain C strings they would end at
    // the first one.
    if (starts("\xEF\xBB\xBF"sv)) {
        bom = 3;
    } else if (starts("\xFF\xFE\x00\x00"sv)) {
        // Tested before the UTF-16 mark FF FE, which is the beginning of this one.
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
        // NULs counted by position within each group of four bytes; n is rounded down to a
        // multiple of four so that every position has equally many.
        std::size_t zeros[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < n; ++i) {
            if (bytes[i] == '\0') ++zeros[i % 4];
        }
        const std::size_t quarter = n / 4;
        // Below eight bytes quarter / 2 would be 0, and short text without a single NUL would pass
        // for UTF-16.
        if (n >= 8) {
            // For 512 bytes quarter is 128: UTF-32 needs 230 NULs among the 256 bytes of its two
            // upper positions, UTF-16 only 64 among its 256 high bytes.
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
    // Stays 0 when the encoding was recognised by its NULs, so the caller cuts nothing off.
    if (bomLength) *bomLength = bom;
    return encoding;
}

// Relies on ScoreCodePages putting the best page first, as DecodeText does.
TextEncoding GuessCodePage(std::string_view bytes) {
    const std::vector<EncodingScore> scores = ScoreCodePages(bytes);
    return scores.empty() ? TextEncoding::Windows1252 : scores.front().encoding;
}

void AppendCodePage(std::string& out, std::string_view bytes, TextEncoding codePage) {
    if (const CodePageTable* table = CodePageTable::For(codePage)) {
        table->AppendUtf8(out, bytes);
    } else {
        AppendRepairedUtf8(out, bytes);  // a page this platform lacks
    }
}

std::string ExplainEncoding(std::string_view bytes) {
    std::size_t bom = 0;
    const TextEncoding wide = SniffWideEncoding(bytes, &bom);
    if (bom != 0) return "a byte-order mark";
    if (wide != TextEncoding::Utf8) return "NUL bytes where wide text has them";
    // No mark was found if this is reached, so bytes is the same text that DecodeText checks as
    // its body.
    if (ValidUtf8Prefix(bytes) == bytes.size()) return "valid UTF-8";
    if (LooksLikeDamagedUtf8(bytes)) return "mostly valid UTF-8";
    const std::vector<EncodingScore> scores = ScoreCodePages(bytes);
    if (scores.empty()) return "no code page on this platform";
    std::string out;
    for (std::size_t i = 0; i < scores.size() && i < 2; ++i) {
        char score[32];
        std::snprintf(score, sizeof score, " %.2f", scores[i].score);
        out += (i == 0 ? "" : ", then ") + std::string(EncodingName(scores[i].encoding)) + score;
    }
    return out;
}

std::string_view ReplaceNulCharacters(std::string_view text, std::string& storage) {
    const std::size_t last = text.find_last_not_of('\0');
    // Text of nothing but NULs has no last character to keep and becomes empty.
    text = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
    if (text.find('\0') == std::string_view::npos) return text;
    // text must not be a view of storage here, since clearing would destroy what is about to be
    // copied; text that DecodeText placed in its own storage needs a second string.
    storage.clear();
    // Each replacement turns one byte into three, so the spare 16 bytes cover eight NULs before
    // the string has to grow.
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
    // bytes must not point into storage, which is emptied before anything is decoded.
    storage.clear();
    if (wide != TextEncoding::Utf8) {
        storage.reserve(body.size());
        AppendWide(storage, body, wide);
        return {wide, storage};
    }
    // Most files: checked, and with it searched for NULs, in one pass.
    if (const Utf8Prefix valid = CheckUtf8Prefix(body); valid.length == body.size()) {
        return {TextEncoding::Utf8, body, valid.holdsNul};
    }
    // Wide encodings have returned by now, so a mark here is the UTF-8 one; it settles the matter,
    // and malformed bytes are repaired instead of being scored as a code page.
    if (bom != 0 || LooksLikeDamagedUtf8(body)) {
        storage.reserve(body.size() + 16);
        AppendRepairedUtf8(storage, body);
        return {TextEncoding::Utf8, storage};
    }
    const std::vector<EncodingScore> scores = ScoreCodePages(body);
    if (scores.empty()) {  // no code page on this platform
        AppendRepairedUtf8(storage, body);
        return {TextEncoding::Utf8, storage};
    }
    AppendCodePage(storage, body, scores.front().encoding);
    return {scores.front().encoding, storage};
}

}  // namespace subtitles
