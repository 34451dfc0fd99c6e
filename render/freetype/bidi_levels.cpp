/*
 * Turns UTF-16 text into bidi embedding levels: it decodes the text to code points, runs FriBidi
 * over them and spreads each result back over the units it came from. The member buffers hold
 * every stage and are overwritten by each call, so calls on one finder must not overlap.
 */
#include "render/freetype/bidi_levels.h"

#include <fribidi.h>

#include <algorithm>

namespace render {

int BidiLevelFinder::Find(std::u16string_view text, int base, std::vector<std::uint8_t>& levels) {
    // A base other than 0 or 1 asks for detection, and falls back to 0 when the text is empty or
    // FriBidi fails.
    const int fallback = base == 1 ? 1 : 0;
    levels.assign(text.size(), static_cast<std::uint8_t>(fallback));
    if (text.empty()) return fallback;
    // Code points, each remembered at the units it came from.
    codePoints_.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        codePoints_.push_back(c);
    }
    const auto count = static_cast<FriBidiStrIndex>(codePoints_.size());
    // The pointer casts below rely on these sizes matching.
    static_assert(sizeof(FriBidiChar) == sizeof(std::uint32_t));
    static_assert(sizeof(FriBidiCharType) == sizeof(std::uint32_t));
    static_assert(sizeof(FriBidiBracketType) == sizeof(std::uint32_t));
    static_assert(sizeof(FriBidiLevel) == sizeof(std::int8_t));
    types_.resize(codePoints_.size());
    brackets_.resize(codePoints_.size());
    found_.resize(codePoints_.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(codePoints_.data());
    auto* types = reinterpret_cast<FriBidiCharType*>(types_.data());
    auto* brackets = reinterpret_cast<FriBidiBracketType*>(brackets_.data());
    auto* found = reinterpret_cast<FriBidiLevel*>(found_.data());
    fribidi_get_bidi_types(chars, count, types);
    fribidi_get_bracket_types(chars, count, types, brackets);
    FriBidiParType direction = base == 1   ? FRIBIDI_PAR_RTL
                               : base == 0 ? FRIBIDI_PAR_LTR
                                           : FRIBIDI_PAR_ON;
    // FriBidi writes the direction it resolved back into direction. It returns 0 on failure, when
    // levels still holds the fallback.
    if (fribidi_get_par_embedding_levels_ex(types, brackets, count, &direction, found) == 0)
        return fallback;
    // Pairs must be recognised exactly as in the decoding loop, or c would drift: for the units A,
    // high, low, found[1] fills both levels[1] and levels[2].
    for (std::size_t i = 0, c = 0; i < text.size(); ++i, ++c) {
        const auto level = static_cast<std::uint8_t>(std::max<int>(found[c], 0));
        levels[i] = level;
        if (text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            levels[++i] = level;
    }
    return FRIBIDI_IS_RTL(direction) ? 1 : 0;
}

}  // namespace render
