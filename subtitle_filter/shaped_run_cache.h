// Runs the font provider shaped lately, by face, text and direction: a cue drawn anew in
// every frame (one that moves or fades) shapes the same lines each time, and
// the platform's shaper costs far more than a lookup.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/font_provider.h"

namespace subtitle_filter {

// Bounded: a fixed number of entries, each of a run no longer than
// kMaxCachedUnits; a new run takes the place of the older of the two entries
// its hash selects. Once warm, finding and storing allocate nothing unless a
// run is longer than the entry's earlier ones.
class ShapedRunCache {
  public:
    static constexpr std::size_t kMaxCachedUnits = 512;

    ShapedRunCache();

    // The glyphs stored for exactly this face, text and direction, or null.
    const std::vector<render::ShapedGlyph>* Find(render::FaceId face, std::u16string_view text,
                                                 bool rightToLeft) const;
    // Keeps a copy of the run's glyphs; runs too long to be kept are not.
    void Store(render::FaceId face, std::u16string_view text, bool rightToLeft,
               const std::vector<render::ShapedGlyph>& glyphs);
    // Forgets every run (the fonts a run's glyphs come from may have changed).
    void Clear();

  private:
    static constexpr std::size_t kEntries = 256;  // in pairs
    struct Entry {
        bool used = false;
        std::uint64_t hash = 0;
        render::FaceId face = render::kNoFace;
        bool rightToLeft = false;
        std::u16string text;
        std::vector<render::ShapedGlyph> glyphs;
    };
    static std::uint64_t Hash(render::FaceId face, std::u16string_view text, bool rightToLeft);
    const Entry* Lookup(std::uint64_t hash, render::FaceId face, std::u16string_view text,
                        bool rightToLeft) const;

    std::vector<Entry> entries_;
    std::array<std::uint8_t, kEntries / 2> older_{};  // per pair: which entry to replace next
};

}  // namespace subtitle_filter
