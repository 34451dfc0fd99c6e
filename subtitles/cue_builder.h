// Collects the styled text of cues into a document's flat storage while a
// parser walks their markup; the issue list every parser reports through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "subtitles/document.h"
#include "subtitles/utf8_blocks.h"

namespace subtitles {

// Collects styled text into a document's flat storage (its text buffer, runs
// and table of distinct styles) while a parser walks one cue's markup at a time.
class CueBuilder {
  public:
    CueBuilder(Document& document, const RunStyle& base);

    // The style of text appended from now on. Change it through the reference
    // only until the next append: the builder takes a call here as a change.
    RunStyle& style() {
        styleChanged_ = true;
        return style_;
    }
    // The same, to read only.
    const RunStyle& currentStyle() const { return style_; }

    // The current style's index in document.styles, adding it if it is new.
    std::uint32_t InternStyle() { return StyleIndex(); }
    // The index of a face (UTF-8) in document.fontNames, for RunStyle::font.
    std::uint32_t InternFontName(std::string_view utf8) {
        return document_.fontNames.InternUtf8(utf8);
    }
    // Makes document.styles[index] the current style, its animations starting at
    // firstAnimation (a style without animations is the same style wherever they
    // start). Cheaper than assigning style() when the index is known.
    void UseStyle(std::uint32_t index, std::uint32_t firstAnimation);

    void Append(std::string_view utf8);
    // Appends utf8 up to its first byte in stops; returns the bytes taken.
    std::size_t AppendUntil(std::string_view utf8, const StopBytes& stops);
    void AppendChar(char32_t code);
    void BreakLine();
    // Text appended from now on is a new karaoke syllable.
    void StartSyllable(KaraokeKind kind, std::int32_t startMs, std::int32_t durationMs) {
        karaoke_ = kind;
        karaokeStart_ = startMs;
        karaokeDuration_ = durationMs;
        newSyllable_ = true;
        open_ = false;
    }
    // A drawing in the current style: document.pathCommands[first, +count).
    void AppendDrawing(std::uint32_t firstCommand, std::uint32_t commandCount);

    // Gives cue the runs appended since the last Finish or Discard, without
    // trailing empty lines, and starts the next cue.
    void Finish(Cue& cue);
    // Forgets the text and runs appended since the last Finish or Discard.
    void Discard();
    // Nothing visible appended since the last Finish or Discard: no drawing and
    // no character but blanks.
    bool Empty() const { return !visible_; }

  private:
    // Appends utf8 (not empty, no line end) to the current run.
    void AppendPiece(const char* utf8, std::size_t size);
    Run& CurrentRun();
    // The last run when it can take text in the current style, else null.
    Run* LastRunIfSameStyle();
    Run& NewRun();
    Run& NewRunOutOfLine();
    std::uint32_t StyleIndex() { return styleChanged_ ? ChangedStyleIndex() : styleIndex_; }
    std::uint32_t ChangedStyleIndex();
    std::uint32_t FindOrAddStyle();
    // Whether document.styles[index] is the current style. Styles without
    // animations are kept with firstAnimation 0, so that they match whatever
    // animations came before them.
    bool IsCurrentStyle(std::uint32_t index);
    void Remember(std::uint32_t index, std::uint64_t hash);

    Document& document_;
    RunStyle style_;
    // Unless style() was called since, style_ is document_.styles[styleIndex_].
    bool styleChanged_ = true;
    std::uint32_t styleIndex_ = 0;
    std::uint32_t cueFirstRun_;
    std::size_t cueTextBegin_;
    bool pendingBreak_ = false;
    bool newSyllable_ = false;
    bool visible_ = false;  // since the last Finish or Discard
    // The last run takes more text in style styleIndex_ without a look at it:
    // it is this cue's, text (not a drawing), ends where the text does, and no
    // break or syllable is pending. Set by an append, cleared by what ends a run.
    bool open_ = false;
    KaraokeKind karaoke_ = KaraokeKind::None;
    std::int32_t karaokeStart_ = 0;
    std::int32_t karaokeDuration_ = 0;
    // Distinct styles by hash, so interning stays linear in a long file: an open
    // table of style index + 1 (0 free), its size a power of two, at most half full.
    std::vector<std::uint32_t> styleSlots_;
    std::vector<std::uint64_t> styleHashes_;  // by style index
};

// a == b, the whole style at once (numbers by value: -0 is +0, NaN is unlike
// itself): how the builder tells styles apart while a script loads.
bool SameRunStyle(const RunStyle& a, const RunStyle& b);

// Reserves room for the cues, runs and text of a file of that many bytes, so
// the flat arrays are not copied as they grow (room never touched costs no memory).
void ReserveFor(std::size_t bytes, Document& doc);

// Decodes an HTML character reference at text[pos] ('&'): numeric ones, the
// names of named_references.h, and the old names without ';' ("&amp", "&copy")
// where a word ends. Returns 0 (and leaves pos) when there is none, so the '&'
// is kept as text.
char32_t ReadCharacterReference(std::string_view text, std::size_t& pos);

// Records a problem the parser stepped over. Keeps at most kMaxIssues and then
// one line saying more were left out, so a large file of garbage cannot grow the
// list without bound. Every parser reports through it.
inline constexpr std::size_t kMaxIssues = 1000;
void AddIssue(Document& doc, int line, std::string_view message);

}  // namespace subtitles
