/*
 * Stores each font name once under a stable index, tells whether a cue has anything to show, and
 * gives formats and encodings their short names. Font lookup starts as a scan of the list and
 * moves to a hash table once the list outgrows it; both give the same indices, since names are
 * only ever appended.
 */
#include "subtitles/document.h"

#include "subtitles/unicode.h"

namespace subtitles {

namespace {

// Up to this many names a scan is cheaper than hashing the one looked up.
constexpr std::size_t kScannedNames = 8;

std::uint64_t HashOf(std::u16string_view name) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char16_t c : name) h = (h ^ c) * 0x100000001B3ull;
    // Slots are picked by the low bits, and multiplication carries only upwards, so the high bits
    // are folded down.
    return h ^ (h >> 29);
}

}  // namespace

// Puts the default face at index 0, which a RunStyle has until another is set.
FontNames::FontNames() { names_.emplace_back(kDefaultFontName); }

// Names match exactly, so a difference in case makes a new entry. Adding one can move the stored
// strings, so a view from operator[] must not be kept across a call.
std::uint32_t FontNames::Intern(std::u16string_view name) {
    if (slots_.empty()) {
        for (std::uint32_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) return i;
        }
        names_.emplace_back(name);
        if (names_.size() > kScannedNames) {
            // The ninth name builds the table with 32 slots; the loop covers the new name too, as
            // it is already in the list.
            slots_.assign(4 * kScannedNames, 0);
            for (std::uint32_t i = 0; i < names_.size(); ++i) Index(i, HashOf(names_[i]));
        }
        return static_cast<std::uint32_t>(names_.size() - 1);
    }
    const std::uint64_t hash = HashOf(name);
    const std::size_t mask = slots_.size() - 1;
    // Probing steps to the next slot and wraps at the end. It stops because at least half the
    // slots are free, and a free slot proves the name is new.
    for (std::size_t at = hash & mask; slots_[at] != 0; at = (at + 1) & mask) {
        if (names_[slots_[at] - 1] == name) return slots_[at] - 1;
    }
    names_.emplace_back(name);
    const auto index = static_cast<std::uint32_t>(names_.size() - 1);
    if (2 * names_.size() > slots_.size()) {
        // Grow: every name again into a table twice the size.
        slots_.assign(slots_.size() * 2, 0);
        // At 17 names 34 exceeds 32, so the table becomes 64. The positions depend on the mask, so
        // all names are placed again, the new one included.
        for (std::uint32_t i = 0; i < names_.size(); ++i) Index(i, HashOf(names_[i]));
    } else {
        Index(index, hash);
    }
    return index;
}

std::uint32_t FontNames::InternUtf8(std::string_view utf8) {
    std::u16string name;
    AppendUtf16(name, utf8);
    return Intern(name);
}

// Takes the first free slot from the hash's own place. The name must not be in the table yet, as
// nothing here checks for it, and a slot must be free or the loop would not end.
void FontNames::Index(std::uint32_t index, std::uint64_t hash) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = index + 1;
}

// Empty text counts as blank; a lone C2 as the last byte does not.
bool AllBlank(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == ' ' || utf8[i] == '\t') continue;
        // U+00A0, the no-break space of \h, is C2 A0.
        if (utf8[i] == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// A cue without runs is empty, and so is one whose runs hold only line breaks and blanks.
bool Document::Empty(const Cue& cue) const {
    for (const Run& run : RunsOf(cue)) {
        if (run.commandCount > 0 || !AllBlank(TextOf(run))) return false;
    }
    return true;
}

const char* FormatName(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::SubRip:
            return "srt";
        case SubtitleFormat::SubStationAlpha:
            return "ssa";
        case SubtitleFormat::AdvancedSubStationAlpha:
            return "ass";
        case SubtitleFormat::WebVtt:
            return "vtt";
        case SubtitleFormat::MicroDvd:
            return "microdvd";
    }
    // Reached only by a value outside the enumerators, as each has its case above.
    return "unknown";
}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return "utf-8";
        case TextEncoding::Utf16Le:
            return "utf-16le";
        case TextEncoding::Utf16Be:
            return "utf-16be";
        case TextEncoding::Utf32Le:
            return "utf-32le";
        case TextEncoding::Utf32Be:
            return "utf-32be";
        case TextEncoding::Windows1250:
            return "windows-1250";
        case TextEncoding::Windows1251:
            return "windows-1251";
        case TextEncoding::Windows1252:
            return "windows-1252";
        case TextEncoding::Windows1253:
            return "windows-1253";
        case TextEncoding::Windows1254:
            return "windows-1254";
        case TextEncoding::Windows1255:
            return "windows-1255";
        case TextEncoding::Windows1256:
            return "windows-1256";
        case TextEncoding::Windows1257:
            return "windows-1257";
        case TextEncoding::Windows1258:
            return "windows-1258";
        case TextEncoding::Windows874:
            return "windows-874";
        case TextEncoding::Windows932:
            return "windows-932";
        case TextEncoding::Windows936:
            return "windows-936";
        case TextEncoding::Windows949:
            return "windows-949";
        case TextEncoding::Windows950:
            return "windows-950";
    }
    return "unknown";
}

}  // namespace subtitles
