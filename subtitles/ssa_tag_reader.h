// Reading an override tag out of a block: its name, found by its first two
// bytes among the known ones at compile time, and its argument, with the
// leading whole numbers of a parenthesised list read on the way. A part of
// ssa_tags.cpp, which alone includes it: the block's loop reads every tag, and
// with internal linkage the compiler builds these into the loop as it did when
// they stood in that file (as inline functions they measured 1% slower).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "subtitles/ssa_tag_applier.h"
#include "subtitles/ssa_values.h"
#include "subtitles/text_scan.h"
#include "subtitles/utf8_blocks.h"

namespace subtitles::ssa {
namespace {

// A known tag's id, where a consteval Id cannot be asked (a name in a loop).
constexpr int IdOf(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kTagNames)); ++i) {
        if (kTagNames[i] == name) return i;
    }
    throw "not a known tag";
}

// Each byte that stands at place `at` of some name, a class of its own from 1
// (0: any other byte), in the order the names first give it, so that the
// candidates are sought by a name's first two bytes.
constexpr std::array<std::uint8_t, 256> ClassesOfByte(std::size_t at) {
    std::array<std::uint8_t, 256> classes{};
    std::uint8_t next = 1;
    for (const std::string_view name : kTagNames) {
        if (name.size() <= at) continue;
        const auto byte = static_cast<unsigned char>(name[at]);
        if (classes[byte] == 0) classes[byte] = next++;
    }
    return classes;
}

// The classes ClassesOfByte gave, 0 among them.
constexpr int ClassCount(const std::array<std::uint8_t, 256>& classes) {
    int most = 0;
    for (const std::uint8_t c : classes) most = std::max<int>(most, c);
    return most + 1;
}

// The second bytes of names, each a class of its own.
constexpr std::array<std::uint8_t, 256> kSecondByteClasses = ClassesOfByte(1);
constexpr int kSecondByteClassCount = ClassCount(kSecondByteClasses);

// A name's bytes as one word, first byte lowest, and the mask of its length,
// so that each candidate name costs one compare.
struct NameWord {
    std::uint64_t bytes = 0;
    std::uint64_t mask = 0;
    std::size_t size = 0;
};

constexpr NameWord WordOf(std::string_view name) {
    if (name.size() > 8) throw "a tag name is longer than a word";
    NameWord word;
    word.size = name.size();
    for (std::size_t k = 0; k < name.size(); ++k) {
        word.bytes |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
        word.mask |= std::uint64_t{0xFF} << (8 * k);
    }
    return word;
}

// The names a tag starting with bytes c0, c1 may have: those starting with
// both, then the one-byte name c0, in kTagNames order; the first one's word
// at hand, since it is nearly always the one. Ids are kept + 1, so that 0 ends
// the list; a cell without names has a word that nothing matches.
constexpr int kMostCandidates = 4;
struct NameCell {
    NameWord first{1, 0, 0};
    std::uint8_t ids[kMostCandidates] = {};
};

// The first bytes of names, each a row of cells (row 0: no name starts so).
constexpr std::array<std::uint8_t, 256> kFirstByteRows = ClassesOfByte(0);
constexpr int kRowCount = ClassCount(kFirstByteRows);

using NameCells = std::array<std::array<NameCell, kSecondByteClassCount>, kRowCount>;

constexpr NameCells MakeNameCells() {
    NameCells cells{};
    for (int i = 0; i < static_cast<int>(std::size(kTagNames)); ++i) {
        const std::string_view name = kTagNames[i];
        // The first name that matches is taken: none may hide a longer one.
        for (int j = 0; j < i; ++j) {
            if (name.starts_with(kTagNames[j])) throw "a tag name hides a longer one";
        }
        for (int c = 0; c < kSecondByteClassCount; ++c) {
            const bool fits =
                name.size() == 1 || kSecondByteClasses[static_cast<unsigned char>(name[1])] == c;
            if (!fits) continue;
            NameCell& cell = cells[kFirstByteRows[static_cast<unsigned char>(name[0])]][c];
            int k = 0;
            while (k < kMostCandidates && cell.ids[k] != 0) ++k;
            if (k == kMostCandidates) throw "too many tag names share two bytes";
            cell.ids[k] = static_cast<std::uint8_t>(i + 1);
            if (k == 0) cell.first = WordOf(name);
        }
    }
    return cells;
}

constexpr NameCells kNameCells = MakeNameCells();

// The cells again, each kind once, and which one each row and class takes.
constexpr int kMostDistinctCells = 64;
struct DistinctCells {
    std::array<NameCell, kMostDistinctCells> cells{};
    std::array<std::array<std::uint8_t, kSecondByteClassCount>, kRowCount> of{};
};

constexpr DistinctCells MakeDistinctCells() {
    DistinctCells distinct;
    int count = 1;  // cells[0] is the empty one
    for (int r = 0; r < kRowCount; ++r) {
        for (int c = 0; c < kSecondByteClassCount; ++c) {
            const NameCell& cell = kNameCells[r][c];
            int k = 0;
            const auto same = [&](const NameCell& other) {
                return std::equal(std::begin(cell.ids), std::end(cell.ids), std::begin(other.ids));
            };
            while (k < count && !same(distinct.cells[k])) ++k;
            if (k == count) {
                if (count == kMostDistinctCells) throw "too many kinds of cells";
                distinct.cells[count++] = cell;
            }
            distinct.of[r][c] = static_cast<std::uint8_t>(k);
        }
    }
    return distinct;
}

constexpr DistinctCells kDistinctCells = MakeDistinctCells();

// The cell of each pair of first bytes (first | second << 8, a zero second for
// a name at the block's end): one look-up per tag, where a row and a class
// took two and a sum. Not constexpr: some compilers will not evaluate this
// much when compiling, and then build it when the program starts.
const std::array<std::uint8_t, 65536> kCellOfPair = [] {
    std::array<std::uint8_t, 65536> of{};
    for (std::size_t pair = 0; pair < of.size(); ++pair) {
        of[pair] = kDistinctCells.of[kFirstByteRows[pair & 0xFF]][kSecondByteClasses[pair >> 8]];
    }
    return of;
}();

constexpr std::array<NameWord, std::size(kTagNames)> NameWords() {
    std::array<NameWord, std::size(kTagNames)> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = WordOf(kTagNames[i]);
    return words;
}

constexpr std::array<NameWord, std::size(kTagNames)> kNameWords = NameWords();

// The first eight bytes of s the same way, zeros past its end (no name holds a
// zero byte, so none matches there).
std::uint64_t LeadingWord(std::string_view s) {
    const auto at = [&](std::size_t k) {
        return std::uint64_t{static_cast<unsigned char>(s[k])} << (8 * k);
    };
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        if (s.size() >= 8) {
            std::memcpy(&word, s.data(), 8);
            return word;
        }
        // The last tag of a block is shorter: its first and last four bytes,
        // overlapping, or (below) its first, middle and last byte.
        if (s.size() >= 4) {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, s.data(), 4);
            std::memcpy(&last, s.data() + s.size() - 4, 4);
            return first | (std::uint64_t{last} << (8 * (s.size() - 4)));
        }
    }
    if (s.size() < 4) return s.empty() ? 0 : at(0) | at(s.size() / 2) | at(s.size() - 1);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < s.size() && k < 8; ++k) word |= at(k);
    return word;
}

// Where an argument list's first parenthesis is sought: the shared stop search.
constexpr StopBytes kParens("()");

// A known name at block[pos] (just after a backslash).
struct Name {
    int id = -1;  // -1: none
    std::size_t size = 0;
};

Name KnownName(std::string_view block, std::size_t pos) {
    Name name;
    // Views made directly, not by substr: the positions are in range, and its
    // checks cost a branch each on every tag.
    const std::string_view rest(block.data() + pos, block.size() - pos);
    if (!rest.empty()) {
        std::size_t pair = static_cast<unsigned char>(rest[0]);
        if (rest.size() > 1) pair |= std::size_t{static_cast<unsigned char>(rest[1])} << 8;
        const NameCell& cell = kDistinctCells.cells[kCellOfPair[pair]];
        // A cell's names of one or two bytes are its bytes (each second byte is a
        // class of its own): only longer ones are compared. The empty cell's
        // name has no bytes and no id.
        if (cell.first.size <= 2) {
            name.id = cell.ids[0] - 1;
            name.size = cell.first.size;
            return name;
        }
        const std::uint64_t word = LeadingWord(rest);
        // A known name is the text's own bytes.
        if ((word & cell.first.mask) == cell.first.bytes) {
            name.id = cell.ids[0] - 1;
            name.size = cell.first.size;
        } else {
            for (int k = 1; k < kMostCandidates && cell.ids[k] != 0; ++k) {
                const int id = cell.ids[k] - 1;
                if ((word & kNameWords[id].mask) == kNameWords[id].bytes) {
                    name.id = id;
                    name.size = kNameWords[id].size;
                    break;
                }
            }
        }
    }
    return name;
}

// Reads the tag at block[pos] (just after its backslash) whose known name, if
// any, is `known`; advances pos past it.
Tag ReadTag(std::string_view block, std::size_t& pos, Name known) {
    Tag tag;
    const std::string_view rest(block.data() + pos, block.size() - pos);
    tag.id = known.id;
    tag.name = std::string_view(rest.data(), known.size);
    if (tag.id < 0) {
        // Unknown: its letters are its name.
        std::size_t n = 0;
        while (n < rest.size() && rest[n] != '\\' && rest[n] != '(' && !IsDigit(rest[n]) &&
               rest[n] != '&' && rest[n] != '-')
            ++n;
        tag.name = std::string_view(rest.data(), n);
    }
    pos += tag.name.size();
    std::size_t p = pos;
    while (p < block.size() && IsSpace(block[p])) ++p;
    if (p < block.size() && block[p] == '(') {
        // The leading numbers first: they hold no parenthesis, and where they
        // stop is most often the end.
        const std::size_t open = p + 1;
        std::size_t q = open;
        double v = 0;
        int count = 0;
        bool comma = false;
        while (count < 7 && ReadShortInteger(block, q, v)) {
            tag.leading[count++] = v;
            comma = q < block.size() && block[q] == ',';
            if (!comma) break;
            ++q;
        }
        tag.leadingCount = count;
        tag.leadingComma = comma;
        tag.leadingEnd = q - open;
        int depth = 1;
        if (q < block.size() && block[q] != ')')
            q += FindStop(block.data() + q, block.size() - q, kParens);
        if (q < block.size() && block[q] == ')') --depth;
        for (; depth > 0 && q < block.size(); ++q) {
            if (block[q] == '(') ++depth;
            if (block[q] == ')' && --depth == 0) break;
        }
        tag.parenthesised = true;
        tag.argument = std::string_view(block.data() + p + 1, std::min(q, block.size()) - p - 1);
        pos = q < block.size() ? q + 1 : block.size();
        return tag;
    }
    // Arguments are short: a loop beats a search call.
    std::size_t next = pos;
    while (next < block.size() && block[next] != '\\') ++next;
    tag.argument = std::string_view(block.data() + pos, next - pos);
    pos = next;
    return tag;
}

}  // namespace
}  // namespace subtitles::ssa
