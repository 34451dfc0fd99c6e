#include "subtitles/srt_markup.h"

#include <optional>
#include <string>

#include "subtitles/text_scan.h"
#include "subtitles/unicode.h"

namespace subtitles {
namespace {

// An attribute of a tag running across a line end holds that line end; the
// joined text would hold '\n' there.
std::string_view WithLfBreaks(std::string_view value, const LineBreak& lineBreak,
                              std::string& storage) {
    if (lineBreak.byte == '\n' || value.find('\r') == std::string_view::npos) return value;
    storage.clear();
    for (const char c : value) {
        if (c != '\r') {
            storage += c;
        } else if (lineBreak.width == 1) {
            storage += '\n';
        }
    }
    return storage;
}

void ApplyTag(const MarkupTag& tag, const LineBreak& lineBreak, TagStyle& state,
              CueBuilder& builder) {
    const std::string_view name = tag.name;
    if (name.size() == 1 && (AsciiLower(name[0]) == 'b' || AsciiLower(name[0]) == 'i' ||
                             AsciiLower(name[0]) == 'u' || AsciiLower(name[0]) == 's')) {
        state.Toggle(AsciiLower(name[0]), tag.closing);
    } else if (EqualsNoCase(name, "font")) {
        if (tag.closing) {
            state.Pop();
        } else {
            // The first colour and the first face, the attributes read once.
            std::optional<std::string_view> colourValue;
            std::optional<std::string_view> faceValue;
            std::string_view key;
            std::string_view value;
            for (std::size_t i = 0; NextAttribute(tag.attributes, i, key, value);) {
                if (!colourValue && EqualsNoCase(key, "color")) {
                    colourValue = value;
                } else if (!faceValue && EqualsNoCase(key, "face")) {
                    faceValue = value;
                }
            }
            // A colour with a line end in it is no colour, however it is written.
            std::optional<Colour> colour;
            if (colourValue) colour = ParseHtmlColour(*colourValue);
            std::optional<std::uint32_t> face;
            std::string storage;
            if (faceValue && !Trim(*faceValue).empty()) {
                face = builder.InternFontName(Trim(WithLfBreaks(*faceValue, lineBreak, storage)));
            }
            state.Push(colour, face);
        }
    } else {
        return;  // unknown tags only disappear
    }
    state.ApplyTo(builder.style());
}

// {\an8} and friends: the alignment is honoured, everything else in the block
// is dropped. Returns the alignment found, or 0.
int ReadOverrideBlock(std::string_view block) {
    int alignment = 0;
    for (std::size_t i = 0; i + 3 < block.size(); ++i) {
        if (block[i] == '\\' && block[i + 1] == 'a' && block[i + 2] == 'n' && block[i + 3] >= '1' &&
            block[i + 3] <= '9') {
            alignment = block[i + 3] - '0';
        }
    }
    return alignment;
}

// "<i>", "</b>" and the like, most of the tags files hold, read at once: such a
// tag is what ReadMarkupTag reads there, and SpanCheck finds it plausible.
bool ShortTag(std::string_view text, std::size_t& pos, MarkupTag& tag) {
    const bool closing = pos + 1 < text.size() && text[pos + 1] == '/';
    const std::size_t letter = pos + 1 + (closing ? 1 : 0);
    if (letter + 1 >= text.size() || text[letter + 1] != '>') return false;
    const char lower = AsciiLower(text[letter]);
    if (lower < 'a' || lower > 'z') return false;
    tag.closing = closing;
    tag.name = text.substr(letter, 1);
    tag.attributes = text.substr(letter + 1, 0);
    pos = letter + 2;
    return true;
}

// A tag or override block may run across one line break ("<font\ncolor=...>"),
// but not across another tag or a whole line of text. Asked of text[from, to)
// with from moving forward, it answers without rescanning the text.
class SpanCheck {
  public:
    SpanCheck(std::string_view text, char lineEnd)
        : tag_(text, '<'), end_(text, lineEnd), next_(text, lineEnd) {}

    bool Plausible(std::size_t from, std::size_t to) {
        if (tag_.From(from) < to) return false;
        const std::size_t lineEnd = end_.From(from);
        return lineEnd >= to || next_.From(lineEnd + 1) >= to;
    }

  private:
    NextOf tag_;
    NextOf end_;
    NextOf next_;
};

}  // namespace

void AppendSubRipMarkup(std::string_view text, const LineBreak& lineBreak, CueBuilder& builder,
                        TagStyle& state, int& alignment) {
    NextOf tagClose(text, '>');
    NextOf blockClose(text, '}');
    SpanCheck span(text, lineBreak.byte);
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos += builder.AppendUntil(text.substr(pos), *lineBreak.stops);
        if (pos >= text.size()) break;
        const char c = text[pos];
        if (c == lineBreak.byte) {
            builder.BreakLine();
            pos += lineBreak.width;
            continue;
        }
        if (c == '<') {
            MarkupTag tag;
            std::size_t end = pos;
            if (ShortTag(text, end, tag)) {
                ApplyTag(tag, lineBreak, state, builder);
                pos = end;
                continue;
            }
            if (ReadMarkupTag(text, end, tag, tagClose) &&
                span.Plausible(static_cast<std::size_t>(tag.attributes.data() - text.data()),
                               end - 1)) {
                ApplyTag(tag, lineBreak, state, builder);
                pos = end;
                continue;
            }
        } else if (c == '{') {
            const std::size_t close = blockClose.From(pos);
            if (pos + 1 < text.size() && text[pos + 1] == '\\' && close != std::string_view::npos &&
                span.Plausible(pos, close)) {
                if (const int an = ReadOverrideBlock(text.substr(pos, close - pos))) alignment = an;
                pos = close + 1;
                continue;
            }
        } else if (const char32_t code = ReadCharacterReference(text, pos)) {
            builder.AppendChar(code);
            continue;
        }
        builder.Append(text.substr(pos, 1));
        ++pos;
    }
}

}  // namespace subtitles
