#include "subtitles/encoding_detection.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "subtitles/charset_hint.h"
#include "subtitles/code_page_table.h"
#include "subtitles/language_profiles.h"
#include "subtitles/letter_classes.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

// Enough characters beyond ASCII to tell the pages apart, within a bounded
// stretch of text; the rest of a large file is not looked at.
constexpr std::size_t kSampleHighBytes = 2048;
constexpr std::size_t kSampleBytes = 32 * 1024;
constexpr std::size_t kHintBytes = 16 * 1024;  // an ASS script's styles come first

constexpr double kUndefined = -8;     // a byte the page does not define
constexpr double kSymbolInWord = -3;  // "¹" or "±" between letters
constexpr double kMarkAlone = -4;     // a combining mark with no letter before it
constexpr double kCaseBreak = -3;     // an upper-case letter right after a lower-case one
constexpr double kMixedScript = -2;   // a Cyrillic letter inside a Latin word, and so on
constexpr double kLatinRun = -1;      // three accented letters in a row
constexpr double kHintBonus = 0.3;    // the page the script names: it breaks near-ties

enum class Kind : std::uint8_t { Undefined, Letter, Mark, Other };

struct ByteInfo {
    Kind kind = Kind::Undefined;
    bool upper = false;
    bool lower = false;
    bool native = false;  // a letter of the page's own script
    bool vowel = false;   // for the Cyrillic and Greek pages
    float weight = 0;
};

struct Model {
    const LanguageProfile* profile = nullptr;
    const CodePageTable* table = nullptr;
    std::array<ByteInfo, 128> bytes{};             // single-byte pages
    std::unique_ptr<std::bitset<0x10000>> common;  // double-byte pages
};

// 3 for a language's most common letter down to 1 for its rarest listed one.
float FrequencyWeight(const LanguageProfile& profile, char32_t lower) {
    std::u32string letters;
    for (std::size_t pos = 0; pos < profile.frequent.size();) {
        letters.push_back(NextUtf8(profile.frequent, pos));
    }
    const std::size_t at = letters.find(lower);
    if (at == std::u32string::npos) return 0;
    return 1 + 2 * (1 - static_cast<float>(at) / static_cast<float>(letters.size()));
}

ByteInfo Classify(const LanguageProfile& profile, char32_t code) {
    ByteInfo info;
    if (code == 0) return info;
    const LetterClass letter = ClassifyLetter(code);
    if (letter.script == LetterScript::None) {
        info.kind = Kind::Other;
        return info;
    }
    if (letter.mark) {
        info.kind = Kind::Mark;
        info.weight = profile.encoding == TextEncoding::Windows1258 ? 3.0f
                      : profile.script == Script::Thai              ? 2.0f
                                                                    : 1.0f;
        return info;
    }
    info.kind = Kind::Letter;
    info.upper = letter.upper;
    info.lower = letter.lower;
    const bool native =
        (profile.script == Script::Latin && letter.script == LetterScript::Latin) ||
        (profile.script == Script::Cyrillic && letter.script == LetterScript::Cyrillic) ||
        (profile.script == Script::Greek && letter.script == LetterScript::Greek) ||
        (profile.script == Script::Hebrew && letter.script == LetterScript::Hebrew) ||
        (profile.script == Script::Arabic && letter.script == LetterScript::Arabic) ||
        (profile.script == Script::Thai && letter.script == LetterScript::Thai);
    info.native = native;
    const std::u32string_view vowels = profile.script == Script::Cyrillic ? U"аеёиоуыэюяіїєў"
                                       : profile.script == Script::Greek ? U"αεηιουωάέήίόύώϊϋΐΰ"
                                                                         : U"";
    info.vowel = vowels.find(letter.lowerCase) != std::u32string_view::npos;
    if (!native) {
        info.weight = -1;
    } else if (const float weight = FrequencyWeight(profile, letter.lowerCase)) {
        info.weight = weight;
    } else {
        info.weight = profile.script == Script::Latin ? 0.0f : 0.5f;
    }
    return info;
}

const std::vector<Model>& Models() {
    static std::once_flag once;
    static std::vector<Model> models;
    std::call_once(once, [] {
        for (const LanguageProfile& profile : LanguageProfiles()) {
            Model model;
            model.profile = &profile;
            model.table = CodePageTable::For(profile.encoding);
            if (!model.table) continue;  // the platform lacks it
            if (model.table->doubleByte()) {
                model.common = std::make_unique<std::bitset<0x10000>>();
                for (std::size_t pos = 0; pos < profile.frequent.size();) {
                    const char32_t code = NextUtf8(profile.frequent, pos);
                    if (code < 0x10000) model.common->set(code);
                }
            } else {
                for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
                    const char c = static_cast<char>(byte);
                    std::size_t pos = 0;
                    model.bytes[byte - 0x80] =
                        Classify(profile, model.table->Next(std::string_view(&c, 1), pos));
                }
            }
            models.push_back(std::move(model));
        }
    });
    return models;
}

bool AsciiLetter(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// Letters are judged a word at a time: an alphabet of its own (Cyrillic,
// Greek, Hebrew...) makes words of several letters and never shares one with
// ASCII letters, while Latin pages' accented letters sit alone inside ASCII words.
double ScoreSingleByte(const Model& model, std::string_view sample, std::size_t& count) {
    const bool latin = model.profile->script == Script::Latin;
    double total = 0;
    int ascii = 0;
    int native = 0;
    int vowels = 0;
    double nativeSum = 0;
    int highRun = 0;
    int longestHighRun = 0;
    bool prevLetter = false;
    bool prevLower = false;
    bool prevHigh = false;  // the letter before was beyond ASCII
    const auto flush = [&] {
        if (native > 0) {
            if (!latin) {
                // One- and two-letter words say little: any page makes some.
                const double share = native == 1 ? 0 : native == 2 ? 0.5 : 1;
                // Cyrillic and Greek words of three letters or more have a vowel.
                const bool voweless = native >= 3 && vowels == 0 &&
                                      (model.profile->script == Script::Cyrillic ||
                                       model.profile->script == Script::Greek);
                total += ascii > 0 || voweless ? kMixedScript * native : nativeSum * share;
            } else {
                total += longestHighRun >= 3 ? kLatinRun * native : nativeSum;
            }
        }
        ascii = native = vowels = highRun = longestHighRun = 0;
        nativeSum = 0;
        prevLetter = prevLower = prevHigh = false;
    };
    const std::size_t size = sample.size();
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(sample[i]);
        if (byte < 0x80) {
            if (AsciiLetter(byte)) {
                // ASCII's own case changes ("iPhone") weigh the same in every page.
                if (byte < 'a' && prevHigh && prevLower) total += kCaseBreak;
                ++ascii;
                highRun = 0;
                prevLetter = true;
                prevLower = byte >= 'a';
                prevHigh = false;
            } else {
                flush();
            }
            continue;
        }
        ++count;
        const ByteInfo& info = model.bytes[byte - 0x80];
        switch (info.kind) {
            case Kind::Undefined:
                total += kUndefined;
                flush();
                break;
            case Kind::Other: {
                const unsigned char next =
                    i + 1 < size ? static_cast<unsigned char>(sample[i + 1]) : ' ';
                const bool nextLetter =
                    next < 0x80 ? AsciiLetter(next) : model.bytes[next - 0x80].kind == Kind::Letter;
                if (prevLetter && nextLetter) total += kSymbolInWord;
                flush();
                break;
            }
            case Kind::Mark:
                total += prevLetter ? info.weight : kMarkAlone;
                break;
            case Kind::Letter:
                if (info.upper && prevLetter && prevLower) total += kCaseBreak;
                if (info.native) {
                    ++native;
                    vowels += info.vowel;
                    nativeSum += info.weight;
                } else {
                    total += info.weight;
                }
                longestHighRun = std::max(longestHighRun, ++highRun);
                prevLetter = true;
                prevLower = info.lower;
                prevHigh = true;
                break;
        }
    }
    flush();
    return total;
}

// How common a double-byte character's part of the page is: the first level
// of each national standard holds the everyday characters.
double RegionWeight(TextEncoding page, unsigned lead, unsigned trail) {
    switch (page) {
        case TextEncoding::Windows936:
            if (trail < 0xA1) return -0.5;  // GBK's additions
            return lead >= 0xB0 && lead <= 0xD7 ? 1 : lead <= 0xF7 ? 0.5 : -0.5;
        case TextEncoding::Windows950:
            return lead >= 0xA4 && lead <= 0xC6 ? 1 : lead >= 0xC9 && lead <= 0xF9 ? 0.5 : -0.5;
        case TextEncoding::Windows932:
            return lead >= 0x88 && lead <= 0x98 ? 1 : lead <= 0xEA ? 0.3 : -0.5;
        case TextEncoding::Windows949:
            return lead >= 0xCA && lead <= 0xFD && trail >= 0xA1 ? 0.2 : -0.5;  // Hanja
        default:
            return 0;
    }
}

double ScoreDoubleByte(const Model& model, std::string_view sample, std::size_t& count) {
    const TextEncoding page = model.profile->encoding;
    double total = 0;
    std::size_t pos = 0;
    const std::size_t size = sample.size();
    while (pos < size) {
        const unsigned char lead = static_cast<unsigned char>(sample[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t code = model.table->Next(sample, pos);
        const unsigned trail = pos - start == 2 ? static_cast<unsigned char>(sample[start + 1]) : 0;
        ++count;
        const bool common = code < 0x10000 && model.common->test(code);
        if (code == 0) {
            total += kUndefined;
        } else if (code >= 0x3041 && code <= 0x309F) {  // hiragana
            total += page == TextEncoding::Windows932 ? 2.5 : 0;
        } else if (code >= 0x30A0 && code <= 0x30FF) {  // katakana
            total += page == TextEncoding::Windows932 ? 1.5 : 0;
        } else if ((code >= 0x4E00 && code <= 0x9FFF) || (code >= 0x3400 && code <= 0x4DBF)) {
            total += RegionWeight(page, lead, trail) + (common ? 2 : 0);
        } else if (code >= 0xAC00 && code <= 0xD7A3) {  // Hangul syllables
            const bool standard = lead >= 0xB0 && lead <= 0xC8 && trail >= 0xA1;
            total += (standard ? 1 : -0.5) + (common ? 2 : 0);
        } else if ((code >= 0x3000 && code <= 0x303F) || (code >= 0xFF01 && code <= 0xFF5E)) {
            total += 1;  // the ideographic full stop and comma, full-width ! and ?
        } else {
            total += -1;  // half-width katakana, symbols, user-defined characters
        }
    }
    return total;
}

// The text scored: whole lines from the first with a byte beyond ASCII, until
// kSampleHighBytes of those or kSampleBytes (a line end is never inside a
// double-byte character).
std::string_view Sample(std::string_view bytes) {
    std::size_t first = 0;
    while (first < bytes.size() && static_cast<unsigned char>(bytes[first]) < 0x80) ++first;
    const std::size_t lineStart = bytes.rfind('\n', first);
    bytes.remove_prefix(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    std::size_t high = 0;
    std::size_t pos = 0;
    const std::size_t size = std::min(bytes.size(), kSampleBytes);
    while (pos < size && high < kSampleHighBytes) {
        if (pos + 8 <= size) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + pos, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                pos += 8;
                continue;
            }
        }
        high += static_cast<unsigned char>(bytes[pos]) >= 0x80;
        ++pos;
    }
    const std::size_t end = bytes.find('\n', pos);
    return bytes.substr(0, end == std::string_view::npos || end - pos > 4096 ? pos : end);
}

}  // namespace

std::vector<EncodingScore> ScoreCodePages(std::string_view bytes) {
    const std::string_view sample = Sample(bytes);
    const std::optional<TextEncoding> hint = CodePageHint(bytes.substr(0, kHintBytes));
    std::vector<EncodingScore> scores;
    for (const Model& model : Models()) {
        std::size_t count = 0;
        const double total = model.table->doubleByte() ? ScoreDoubleByte(model, sample, count)
                                                       : ScoreSingleByte(model, sample, count);
        double score = count > 0 ? total / static_cast<double>(count) : 0;
        if (hint == model.profile->encoding) score += kHintBonus;
        scores.push_back({model.profile->encoding, score});
    }
    std::stable_sort(
        scores.begin(), scores.end(),
        [](const EncodingScore& a, const EncodingScore& b) { return a.score > b.score; });
    return scores;
}

}  // namespace subtitles
