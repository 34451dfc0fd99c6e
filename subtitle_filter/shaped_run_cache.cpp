/*
 * Keeps shaped runs in a fixed table of 128 pairs. The hash selects a pair, and Lookup then
 * compares face, direction and text in full, so colliding hashes cannot return another run's
 * glyphs.
 */
#include "subtitle_filter/shaped_run_cache.h"

namespace subtitle_filter {

ShapedRunCache::ShapedRunCache() : entries_(kEntries) {}

std::uint64_t ShapedRunCache::Hash(render::FaceId face, std::u16string_view text,
                                   bool rightToLeft) {
    // FNV-1a over the face, the direction and the text's units.
    std::uint64_t h = 0xCBF29CE484222325ull;
    auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix(face);
    mix(rightToLeft ? 1 : 0);
    for (const char16_t unit : text) mix(unit);
    // The pair is chosen by the low seven bits, and multiplication carries only upwards; folding
    // in the upper half lets higher bits of the input count too.
    return h ^ (h >> 32);
}

const ShapedRunCache::Entry* ShapedRunCache::Lookup(std::uint64_t hash, render::FaceId face,
                                                    std::u16string_view text,
                                                    bool rightToLeft) const {
    const std::size_t pair = hash % (kEntries / 2);
    for (std::size_t k = 0; k < 2; ++k) {
        const Entry& e = entries_[2 * pair + k];
        if (e.used && e.hash == hash && e.face == face && e.rightToLeft == rightToLeft &&
            e.text == text)
            return &e;
    }
    return nullptr;
}

// The pointer leads into the table: a later Store may overwrite those glyphs.
const std::vector<render::ShapedGlyph>* ShapedRunCache::Find(render::FaceId face,
                                                             std::u16string_view text,
                                                             bool rightToLeft) const {
    if (text.size() > kMaxCachedUnits) return nullptr;
    const Entry* e = Lookup(Hash(face, text, rightToLeft), face, text, rightToLeft);
    return e ? &e->glyphs : nullptr;
}

void ShapedRunCache::Store(render::FaceId face, std::u16string_view text, bool rightToLeft,
                           const std::vector<render::ShapedGlyph>& glyphs) {
    if (text.size() > kMaxCachedUnits) return;
    const std::uint64_t hash = Hash(face, text, rightToLeft);
    if (Lookup(hash, face, text, rightToLeft)) return;
    const std::size_t pair = hash % (kEntries / 2);
    // Hash 300 gives pair 300 % 128 = 44, entries 88 and 89. Age is by storing: Find does not
    // refresh an entry.
    Entry& e = entries_[2 * pair + older_[pair]];
    older_[pair] ^= 1;
    e.used = true;
    e.hash = hash;
    e.face = face;
    e.rightToLeft = rightToLeft;
    e.text.assign(text);
    e.glyphs.assign(glyphs.begin(), glyphs.end());
}

void ShapedRunCache::Clear() {
    // Text and glyph buffers keep their capacity for reuse.
    for (Entry& e : entries_) e.used = false;
}

}  // namespace subtitle_filter
