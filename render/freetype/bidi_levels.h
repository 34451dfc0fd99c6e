// The Unicode bidirectional algorithm over UTF-16 text, through FriBidi: the
// FreeType provider's embedding levels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace render {

class BidiLevelFinder {
  public:
    // As FontProvider::BidiLevels: one level per UTF-16 unit, the paragraph's
    // level returned. Keeps its buffers, so a warm call allocates nothing.
    int Find(std::u16string_view paragraph, int base, std::vector<std::uint8_t>& levels);

  private:
    std::vector<std::uint32_t> codePoints_;
    std::vector<std::uint32_t> types_;
    std::vector<std::uint32_t> brackets_;
    std::vector<std::int8_t> found_;
};

}  // namespace render
