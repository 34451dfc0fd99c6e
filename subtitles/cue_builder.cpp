#include "subtitles/cue_builder.h"

#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "subtitles/named_references.h"
#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {

static_assert(std::is_trivially_copyable_v<RunStyle>, "styles are copied as plain values");
// HashOf and SameStyle name every field: one added to RunStyle belongs there too.
static_assert(sizeof(RunStyle) == 15 * sizeof(double) + 7 * 4 + 4 * sizeof(Colour) + 3 + 1,
              "a field added to RunStyle is hashed and compared below");

namespace {

// A number's bits without its sign, so that -0 and +0, which compare equal, hash
// alike (x and -x do too, which costs only a comparison where they meet).
std::uint64_t Magnitude(double d) { return std::bit_cast<std::uint64_t>(d) << 1; }

// Three numbers in one word, each turned so that their bits do not line up.
std::uint64_t Fold(double a, double b, double c) {
    return Magnitude(a) ^ std::rotl(Magnitude(b), 21) ^ std::rotl(Magnitude(c), 42);
}

std::uint64_t BitsOf(Colour c) { return std::bit_cast<std::uint32_t>(c); }

// Equal styles hash alike (firstAnimation counts only with animations). A
// style is a plain value: its fields are folded a few to a word and the words
// mixed in with a multiply each, as it runs for every change of style while a
// script loads.
std::uint64_t HashOf(const RunStyle& s) {
    constexpr std::uint64_t kOdd = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = 0;
    const auto add = [&](std::uint64_t value) { h = (h + value) * kOdd; };
    add(Fold(s.fontSize, s.borderX, s.borderY) ^ std::rotl(Fold(s.shadowX, s.shadowY, s.blur), 7));
    add(Fold(s.scaleX, s.scaleY, s.spacing) ^ std::rotl(Fold(s.rotX, s.rotY, s.rotZ), 7));
    add(Fold(s.shearX, s.shearY, s.drawingBaselineOffset) ^
        (BitsOf(s.primary) | BitsOf(s.secondary) << 32));
    const std::uint64_t first = s.animationCount > 0 ? s.firstAnimation : 0;
    add((BitsOf(s.outline) | BitsOf(s.back) << 32) ^ (first << 32 | s.animationCount));
    add((std::uint64_t{s.font} << 32 | static_cast<std::uint64_t>(s.weight & 0xFFFF) << 8 |
         (s.italic ? 1u : 0u) | (s.underline ? 2u : 0u) | (s.strikeOut ? 4u : 0u)) ^
        std::rotl(static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.be)) << 32 |
                      static_cast<std::uint64_t>(s.encoding & 0xFFFF) << 16 |
                      static_cast<std::uint64_t>(s.drawingScale & 0xFFFF),
                  3));
    // The low bits pick the slot: a product's low bits see only the low bits of
    // what went in, so the high ones are folded down.
    h ^= h >> 32;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
}

std::uint32_t Word(int value) { return static_cast<std::uint32_t>(value); }

// a == b, the whole style at once: the words folded into one difference with no
// branch between, then the numbers by value (-0 is +0, NaN is unlike itself).
bool SameStyle(const RunStyle& a, const RunStyle& b) {
    const std::uint32_t differ =
        (a.font ^ b.font) | Word(a.weight ^ b.weight) | Word(a.be ^ b.be) |
        Word(a.encoding ^ b.encoding) | Word(a.drawingScale ^ b.drawingScale) |
        (a.firstAnimation ^ b.firstAnimation) | (a.animationCount ^ b.animationCount) |
        static_cast<std::uint32_t>(BitsOf(a.primary) ^ BitsOf(b.primary)) |
        static_cast<std::uint32_t>(BitsOf(a.secondary) ^ BitsOf(b.secondary)) |
        static_cast<std::uint32_t>(BitsOf(a.outline) ^ BitsOf(b.outline)) |
        static_cast<std::uint32_t>(BitsOf(a.back) ^ BitsOf(b.back)) | Word(a.italic != b.italic) |
        Word(a.underline != b.underline) | Word(a.strikeOut != b.strikeOut);
    return differ == 0 && a.fontSize == b.fontSize && a.borderX == b.borderX &&
           a.borderY == b.borderY && a.shadowX == b.shadowX && a.shadowY == b.shadowY &&
           a.blur == b.blur && a.scaleX == b.scaleX && a.scaleY == b.scaleY &&
           a.spacing == b.spacing && a.rotX == b.rotX && a.rotY == b.rotY && a.rotZ == b.rotZ &&
           a.shearX == b.shearX && a.shearY == b.shearY &&
           a.drawingBaselineOffset == b.drawingBaselineOffset;
}

}  // namespace

CueBuilder::CueBuilder(Document& document, const RunStyle& base)
    : document_(document),
      style_(base),
      cueFirstRun_(static_cast<std::uint32_t>(document.runs.size())),
      cueTextBegin_(document.text.size()) {
    for (RunStyle& style : document.styles) {
        if (style.animationCount == 0) style.firstAnimation = 0;
    }
    styleSlots_.assign(64, 0);
    styleHashes_.reserve(document.styles.size());
    for (std::uint32_t i = 0; i < document.styles.size(); ++i) {
        styleHashes_.push_back(HashOf(document.styles[i]));
        Remember(i, styleHashes_.back());
    }
}

bool CueBuilder::IsCurrentStyle(std::uint32_t index) {
    if (!styleChanged_) return index == styleIndex_;
    const RunStyle& stored = document_.styles[index];
    if (style_.animationCount != 0 || style_.firstAnimation == 0) return SameStyle(stored, style_);
    const std::uint32_t first = std::exchange(style_.firstAnimation, 0);
    const bool same = SameStyle(stored, style_);
    style_.firstAnimation = first;
    return same;
}

void CueBuilder::Remember(std::uint32_t index, std::uint64_t hash) {
    if (2 * (styleHashes_.size()) > styleSlots_.size()) {
        // Grow: every style again into a table twice the size.
        std::vector<std::uint32_t> slots(styleSlots_.size() * 2, 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t i = 0; i < styleHashes_.size(); ++i) {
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
    if (styleChanged_ || styleIndex_ != index || stored.animationCount != 0) style_ = stored;
    styleIndex_ = index;
    styleChanged_ = stored.animationCount != 0;
    if (!styleChanged_) style_.firstAnimation = firstAnimation;
}

std::uint32_t CueBuilder::StyleIndex() {
    if (styleChanged_) {
        styleIndex_ = FindOrAddStyle();
        styleChanged_ = false;
    }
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

Run& CueBuilder::NewRun() {
    const std::uint32_t style = StyleIndex();
    // Written in place: a run built aside and copied in is read back before its
    // stores have landed, which stalls.
    Run& run = document_.runs.emplace_back();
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

Run& CueBuilder::CurrentRun() {
    std::vector<Run>& runs = document_.runs;
    if (runs.size() > cueFirstRun_ && !pendingBreak_ && !newSyllable_) {
        Run& last = runs.back();
        if (last.commandCount == 0 && last.textBegin + last.textLength == document_.text.size() &&
            IsCurrentStyle(last.style)) {
            return last;
        }
    }
    return NewRun();
}

void CueBuilder::Append(std::string_view utf8) {
    if (utf8.empty()) return;
    Run& run = CurrentRun();
    document_.text.append(utf8);
    visible_ = visible_ || !AllBlank(utf8);
    run.textLength = static_cast<std::uint32_t>(document_.text.size() - run.textBegin);
}

std::size_t CueBuilder::AppendUntil(std::string_view utf8, const StopBytes& stops) {
    // A byte that is not a stop is always taken, so no run is left empty.
    if (utf8.empty() || stops.Has(static_cast<unsigned char>(utf8[0]))) return 0;
    Run& run = CurrentRun();
    const std::size_t taken = FindStop(utf8.data(), utf8.size(), stops);
    document_.text.append(utf8.data(), taken);
    visible_ = visible_ || !AllBlank(utf8.substr(0, taken));
    run.textLength = static_cast<std::uint32_t>(document_.text.size() - run.textBegin);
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
}

void CueBuilder::BreakLine() {
    // A line with nothing on it keeps its place as an empty run.
    if (document_.runs.size() == cueFirstRun_ || pendingBreak_) NewRun();
    pendingBreak_ = true;
}

void CueBuilder::StartSyllable(KaraokeKind kind, std::int32_t startMs, std::int32_t durationMs) {
    karaoke_ = kind;
    karaokeStart_ = startMs;
    karaokeDuration_ = durationMs;
    newSyllable_ = true;
}

void CueBuilder::AppendDrawing(std::uint32_t firstCommand, std::uint32_t commandCount) {
    Run& run = NewRun();
    run.firstCommand = firstCommand;
    run.commandCount = commandCount;
    visible_ = visible_ || commandCount > 0;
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
    karaoke_ = KaraokeKind::None;
}

bool CueBuilder::Empty() const { return !visible_; }

void CueBuilder::Discard() {
    document_.runs.resize(cueFirstRun_);
    document_.text.resize(cueTextBegin_);
    pendingBreak_ = false;
    newSyllable_ = false;
    visible_ = false;
    karaoke_ = KaraokeKind::None;
}

void ReserveFor(std::size_t bytes, Document& doc) {
    // A cue takes 40 bytes or more of its file; its text is at most the file's bytes.
    doc.cues.reserve(bytes / 40 + 1);
    doc.runs.reserve(bytes / 40 + 1);
    doc.text.reserve(bytes);
}

void AddIssue(Document& doc, int line, std::string_view message) {
    if (doc.issues.size() < kMaxIssues) {
        doc.issues.push_back({line, std::string(message)});
    } else if (doc.issues.size() == kMaxIssues) {
        doc.issues.push_back({line, "more problems from here on are not listed"});
    }
}

namespace {

bool IsAlphanumeric(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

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
            pos += found + 2;
            return code;
        }
    }
    // "&amp" and "&copy" without ';' where a word ends: older HTML allowed it.
    std::size_t end = pos + 1;
    while (end < text.size() && end - pos <= 8 && IsAlphanumeric(text[end])) ++end;
    const std::string_view name = text.substr(pos + 1, end - pos - 1);
    if (end < text.size() && (IsAlphanumeric(text[end]) || text[end] == '=' || text[end] == ';')) {
        return 0;
    }
    if (!MayOmitSemicolon(name)) return 0;
    pos = end;
    return NamedReference(name);
}

}  // namespace subtitles
