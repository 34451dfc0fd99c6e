#include "subtitles/cue_builder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "subtitles/inlining.h"
#include "subtitles/named_references.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"
#include "subtitles/utf8_blocks.h"

#if SUBTITLES_SSE2
#include <emmintrin.h>
#endif

// The append paths are a few calls deep: inlined whole, they save the same
// registers once; what they seldom need is kept out of line, so that its
// register saves stay out of them.

namespace subtitles {

static_assert(std::is_trivially_copyable_v<RunStyle>, "styles are copied as plain values");
// HashOf and SameRunStyle take the style as its bytes: a field added to RunStyle
// must keep the layout they know.
static_assert(sizeof(RunStyle) == 15 * sizeof(double) + 7 * 4 + 4 * sizeof(Colour) + 3 + 1,
              "a field added to RunStyle is hashed and compared below");

namespace {

static_assert(std::endian::native == std::endian::little,
              "a style's words are read from the low end");

// Odd factors below 2^30, so that each is an immediate of one multiply on x86:
// 15 for the numbers, 6 for the eight-byte words after them.
constexpr std::uint32_t kFactors[21] = {
    0x34B9AD0F, 0x3CA9D379, 0x29A7834D, 0x3944C9C3, 0x29A8E915, 0x23171FF5, 0x24A2CBCD,
    0x348FC209, 0x224BE40B, 0x26063A05, 0x3767727F, 0x254C6617, 0x23B6411D, 0x3A389765,
    0x2079D3BD, 0x2DBD9D73, 0x22665437, 0x258028D7, 0x3BC0D9D7, 0x3AC35527, 0x247882E3};

constexpr std::size_t kWords = offsetof(RunStyle, font);
static_assert(kWords == 15 * sizeof(double) && offsetof(RunStyle, strikeOut) == kWords + 46,
              "the numbers come first, the flags last");
static_assert(offsetof(RunStyle, firstAnimation) == kWords + 20,
              "firstAnimation is the high half of the third word");

std::uint64_t WordAt(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A number's factor is doubled: the product drops the sign bit, so that -0
// and +0, which compare equal, hash alike (x and -x do too, which costs only a
// comparison where they meet).
template <std::size_t... I>
std::uint64_t NumbersSum(const unsigned char* bytes, std::index_sequence<I...>) {
    return ((WordAt(bytes + 8 * I) * (std::uint64_t{kFactors[I]} << 1)) + ...);
}

// Equal styles hash alike (firstAnimation counts only with animations). Each
// eight bytes of the style times a factor of its own, summed: the products do
// not wait for each other, as it runs for every change of style while a script
// loads.
std::uint64_t HashOf(const RunStyle& s) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
    std::uint64_t h = NumbersSum(bytes, std::make_index_sequence<15>());
    const unsigned char* words = bytes + kWords;
    std::uint64_t animation = WordAt(words + 16);  // drawingScale, firstAnimation
    if (s.animationCount == 0) animation &= 0xFFFFFFFFu;
    h += WordAt(words) * kFactors[15] + WordAt(words + 8) * kFactors[16] +
         animation * kFactors[17] + WordAt(words + 24) * kFactors[18] +
         WordAt(words + 32) * kFactors[19] +
         (WordAt(words + 40) & 0x00FFFFFFFFFFFFFFull) * kFactors[20];  // not the padding byte
    // The low bits pick the slot: a product's low bits see only the low bits of
    // what went in, so the high ones are folded down.
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

}  // namespace

bool SameRunStyle(const RunStyle& a, const RunStyle& b) {
#if SUBTITLES_SSE2
    // cmpeq_pd is == for two numbers at once; the words, colours and flags
    // after them compare as bytes, the last block overlapping the one before so
    // that the padding byte is left out.
    const auto* pa = reinterpret_cast<const char*>(&a);
    const auto* pb = reinterpret_cast<const char*>(&b);
    const auto numbers = [&](std::size_t at) {
        return _mm_cmpeq_pd(_mm_loadu_pd(reinterpret_cast<const double*>(pa + at)),
                            _mm_loadu_pd(reinterpret_cast<const double*>(pb + at)));
    };
    const __m128d pairs = _mm_and_pd(
        _mm_and_pd(_mm_and_pd(numbers(0), numbers(16)), _mm_and_pd(numbers(32), numbers(48))),
        _mm_and_pd(_mm_and_pd(numbers(64), numbers(80)), numbers(96)));
    // The fifteenth alone: the lane above it is 0 in both.
    const __m128d last =
        _mm_cmpeq_pd(_mm_load_sd(&a.drawingBaselineOffset), _mm_load_sd(&b.drawingBaselineOffset));
    const auto bytes = [&](std::size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + at)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + at)));
    };
    const __m128i words = _mm_and_si128(_mm_and_si128(bytes(kWords), bytes(kWords + 16)),
                                        bytes(sizeof(RunStyle) - 1 - 16));
    return _mm_movemask_pd(_mm_and_pd(pairs, last)) == 3 && _mm_movemask_epi8(words) == 0xFFFF;
#else
    return a == b;
#endif
}

CueBuilder::CueBuilder(Document& document, const RunStyle& base)
    : document_(document),
      style_(base),
      cueFirstRun_(static_cast<std::uint32_t>(document.runs.size())),
      cueTextBegin_(document.text.size()) {
    for (RunStyle& style : document.styles) {
        if (style.animationCount == 0) style.firstAnimation = 0;
    }
    // A parser that reserved room for the styles it expects gets a table that
    // will not grow for them (it is at most half full, so the styles already
    // kept count twice).
    const std::size_t expected = std::max(document.styles.capacity(), 2 * document.styles.size());
    styleSlots_.assign(std::bit_ceil(std::max<std::size_t>(64, expected)), 0);
    styleHashes_.reserve(document.styles.size());
    for (std::uint32_t i = 0; i < document.styles.size(); ++i) {
        styleHashes_.push_back(HashOf(document.styles[i]));
        Remember(i, styleHashes_.back());
    }
}

bool CueBuilder::IsCurrentStyle(std::uint32_t index) {
    if (!styleChanged_) return index == styleIndex_;
    const RunStyle& stored = document_.styles[index];
    if (style_.animationCount != 0 || style_.firstAnimation == 0)
        return SameRunStyle(stored, style_);
    const std::uint32_t first = std::exchange(style_.firstAnimation, 0);
    const bool same = SameRunStyle(stored, style_);
    style_.firstAnimation = first;
    return same;
}

void CueBuilder::Remember(std::uint32_t index, std::uint64_t hash) {
    // The 33rd style makes 66 > 64 and doubles the table to 128. Staying at most half full
    // guarantees a free slot, without which the probing loops would not end.
    if (2 * (styleHashes_.size()) > styleSlots_.size()) {
        // Grow: every style again into a table twice the size.
        std::vector<std::uint32_t> slots(styleSlots_.size() * 2, 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t i = 0; i < styleHashes_.size(); ++i) {
            // The new style's hash is already in the list, but its slot is filled below; without
            // the skip it would be entered twice.
            if (i == index) continue;
            std::size_t at = styleHashes_[i] & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = i + 1;
        }
        styleSlots_.swap(slots);
    }
    const std::size_t mask = styleSlots_.size() - 1;
    std::size_t at = hash & mask;
    while (styleSlots_[at] != 0) at = (at + 1) & mask;
    styleSlots_[at] = index + 1;
}

void CueBuilder::UseStyle(std::uint32_t index, std::uint32_t firstAnimation) {
    const RunStyle& stored = document_.styles[index];
    // The copy, font name included, is skipped when style_ already holds this style. Only
    // firstAnimation can differ then, and it is set below.
    if (styleChanged_ || styleIndex_ != index || stored.animationCount != 0) style_ = stored;
    styleIndex_ = index;
    styleChanged_ = stored.animationCount != 0;
    if (!styleChanged_) style_.firstAnimation = firstAnimation;
}

std::uint32_t CueBuilder::ChangedStyleIndex() {
    styleIndex_ = FindOrAddStyle();
    styleChanged_ = false;
    return styleIndex_;
}

std::uint32_t CueBuilder::FindOrAddStyle() {
    const std::uint64_t hash = HashOf(style_);
    // Runs in a row mostly share a style; the hashes tell most others apart at once.
    if (!document_.runs.empty()) {
        const std::uint32_t last = document_.runs.back().style;
        if (styleHashes_[last] == hash && IsCurrentStyle(last)) return last;
    }
    const std::size_t mask = styleSlots_.size() - 1;
    for (std::size_t at = hash & mask; styleSlots_[at] != 0; at = (at + 1) & mask) {
        const std::uint32_t index = styleSlots_[at] - 1;
        if (styleHashes_[index] == hash && IsCurrentStyle(index)) return index;
    }
    std::vector<RunStyle>& styles = document_.styles;
    styles.push_back(style_);
    if (style_.animationCount == 0) styles.back().firstAnimation = 0;
    const auto index = static_cast<std::uint32_t>(styles.size() - 1);
    styleHashes_.push_back(hash);
    Remember(index, hash);
    return index;
}

namespace {

// Out of line, so that the append paths, where the room reserved for the file
// mostly suffices, stay free of the copy.
SUBTITLES_NOINLINE void GrowRuns(std::vector<Run>& runs) { runs.reserve(2 * runs.size() + 16); }

}  // namespace

SUBTITLES_INLINE Run& CueBuilder::NewRun() {
    const std::uint32_t style = StyleIndex();
    std::vector<Run>& runs = document_.runs;
    if (runs.size() == runs.capacity()) GrowRuns(runs);
    // Written in place: a run built aside and copied in is read back before its
    // stores have landed, which stalls.
    Run& run = runs.emplace_back();
    run.textBegin = static_cast<std::uint32_t>(document_.text.size());
    run.style = style;
    run.breakBefore = pendingBreak_;
    run.karaoke = karaoke_;
    run.karaokeStartMs = karaokeStart_;
    run.karaokeDurationMs = karaokeDuration_;
    pendingBreak_ = false;
    newSyllable_ = false;
    return run;
}

// For the callers that seldom need a run, so that they save no registers for it.
SUBTITLES_NOINLINE Run& CueBuilder::NewRunOutOfLine() { return NewRun(); }

Run* CueBuilder::LastRunIfSameStyle() {
    Run& last = document_.runs.back();
    if (last.commandCount == 0 && last.textBegin + last.textLength == document_.text.size() &&
        IsCurrentStyle(last.style)) {
        return &last;
    }
    return nullptr;
}

SUBTITLES_INLINE Run& CueBuilder::CurrentRun() {
    std::vector<Run>& runs = document_.runs;
    if (open_ && !styleChanged_ && runs.back().style == styleIndex_) return runs.back();
    if (runs.size() > cueFirstRun_ && !pendingBreak_ && !newSyllable_) {
        if (Run* last = LastRunIfSameStyle()) return *last;
    }
    return NewRun();
}

SUBTITLES_INLINE void CueBuilder::AppendPiece(const char* utf8, std::size_t size) {
    Run& run = CurrentRun();
    std::string& text = document_.text;
    text.append(utf8, size);
    // Most pieces show at their first byte that they are not all blanks: one
    // past the space that cannot begin a no-break space (C2 A0). Controls are
    // left to the full look.
    if (!visible_) {
        const auto first = static_cast<unsigned char>(utf8[0]);
        visible_ = (first > ' ' && first != 0xC2) || !AllBlank(std::string_view(utf8, size));
    }
    run.textLength = static_cast<std::uint32_t>(text.size() - run.textBegin);
    open_ = true;
}

void CueBuilder::Append(std::string_view utf8) {
    if (!utf8.empty()) AppendPiece(utf8.data(), utf8.size());
}

std::size_t CueBuilder::AppendUntil(std::string_view utf8, const StopBytes& stops) {
    // Nothing taken makes no run, so that none is left empty.
    const std::size_t taken = FindStop(utf8.data(), utf8.size(), stops);
    if (taken != 0) AppendPiece(utf8.data(), taken);
    return taken;
}

void CueBuilder::AppendChar(char32_t code) {
    // A character reference can spell a line end (&#10;, &#13;&#10;): it breaks the
    // line, since a run never holds one.
    if (code == U'\n') {
        BreakLine();
        return;
    }
    if (code == U'\r') return;
    Run& run = CurrentRun();
    AppendUtf8(document_.text, code);  // surrogates and codes past U+10FFFF as U+FFFD
    visible_ = visible_ || (code != U' ' && code != U'\t' && code != 0xA0);
    run.textLength = static_cast<std::uint32_t>(document_.text.size() - run.textBegin);
    open_ = true;
}

void CueBuilder::BreakLine() {
    // A line with nothing on it keeps its place as an empty run.
    if (document_.runs.size() == cueFirstRun_ || pendingBreak_) NewRunOutOfLine();
    pendingBreak_ = true;
    open_ = false;
}

void CueBuilder::AppendDrawing(std::uint32_t firstCommand, std::uint32_t commandCount) {
    Run& run = NewRunOutOfLine();
    run.firstCommand = firstCommand;
    run.commandCount = commandCount;
    visible_ = visible_ || commandCount > 0;
    open_ = false;
}

void CueBuilder::Finish(Cue& cue) {
    std::vector<Run>& runs = document_.runs;
    while (runs.size() > cueFirstRun_ && runs.back().textLength == 0 &&
           runs.back().commandCount == 0) {
        runs.pop_back();
    }
    cue.firstRun = cueFirstRun_;
    cue.runCount = static_cast<std::uint32_t>(runs.size() - cueFirstRun_);
    cueFirstRun_ = static_cast<std::uint32_t>(runs.size());
    cueTextBegin_ = document_.text.size();
    pendingBreak_ = false;
    newSyllable_ = false;
    visible_ = false;
    open_ = false;
    karaoke_ = KaraokeKind::None;
}

void CueBuilder::Discard() {
    document_.runs.resize(cueFirstRun_);
    document_.text.resize(cueTextBegin_);
    pendingBreak_ = false;
    newSyllable_ = false;
    visible_ = false;
    open_ = false;
    karaoke_ = KaraokeKind::None;
}

void ReserveFor(std::size_t bytes, Document& doc) {
    // A cue takes 40 bytes or more of its file; its text is at most the file's bytes.
    doc.cues.reserve(bytes / 40 + 1);
    doc.runs.reserve(bytes / 40 + 1);
    doc.text.reserve(bytes);
}

void AddIssue(Document& doc, int line, std::string_view message) {
    // The notice becomes entry kMaxIssues + 1, after which neither test holds and further problems
    // are dropped. It carries the line of the first one left out.
    if (doc.issues.size() < kMaxIssues) {
        doc.issues.push_back({line, std::string(message)});
    } else if (doc.issues.size() == kMaxIssues) {
        doc.issues.push_back({line, "more problems from here on are not listed"});
    }
}

namespace {

// ASCII only, so a byte of an accented UTF-8 letter ends a name.
bool IsAlphanumeric(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Expects at least one character. Returns 0 when this is no number, so "&#x;" stays text, and the
// replacement character for zero or a value out of range.
char32_t NumericReference(std::string_view digits) {
    std::uint32_t value = 0;
    const bool hex = digits[0] == 'x' || digits[0] == 'X';
    std::size_t i = hex ? 1 : 0;
    if (i == digits.size()) return 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        int digit = -1;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') {
            digit = AsciiLower(c) - 'a' + 10;
        }
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        // Pinning the value just past the limit prevents wrapping: nine hex digits such as
        // 100000041 would otherwise overflow 32 bits and come out as 0x41, the letter A.
        if (value > 0x10FFFF) value = 0x110000;
    }
    return (value == 0 || value > 0x10FFFF) ? kReplacementChar : value;
}

}  // namespace

char32_t ReadCharacterReference(std::string_view text, std::size_t& pos) {
    // Names are short: a semicolon further on belongs to something else.
    const std::size_t found = text.substr(pos + 1, 12).find(';');
    if (found != std::string_view::npos) {
        const std::string_view name = text.substr(pos + 1, found);
        const char32_t code = name.size() >= 2 && name[0] == '#' ? NumericReference(name.substr(1))
                                                                 : NamedReference(name);
        if (code != 0) {
            // Skips the '&', the name and the ';': for "&lt;" found is 2 and pos moves by 4.
            pos += found + 2;
            return code;
        }
    }
    // "&amp" and "&copy" without ';' where a word ends: older HTML allowed it.
    std::size_t end = pos + 1;
    while (end < text.size() && end - pos <= 8 && IsAlphanumeric(text[end])) ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    // A word that goes on is no reference, nor is a name before '=', so "&copy=2" in a web address
    // keeps its text.
    if (end < text.size() && (IsAlphanumeric(text[end]) || text[end] == '=' || text[end] == ';')) {
        return 0;
    }
    if (!MayOmitSemicolon(name)) return 0;
    // The character that ended the name stays unread: "&amp b" moves pos by 4, to the space.
    pos = end;
    return NamedReference(name);
}

}  // namespace subtitles
