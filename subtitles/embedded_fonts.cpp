/*
 * Unpacks text into bytes by collecting six bits per character in an accumulator and emptying it
 * after every fourth.
 */
#include "subtitles/embedded_fonts.h"

namespace subtitles {

bool DecodeEmbeddedFont(std::string_view encoded, std::vector<std::uint8_t>& out) {
    bool clean = true;
    out.reserve(out.size() + encoded.size() * 3 / 4);
    std::uint32_t bits = 0;
    int have = 0;
    for (const char c : encoded) {
        const int v = static_cast<unsigned char>(c) - 33;
        if (v < 0 || v > 63) {
            // A skipped character does not count towards the group, so the ones around it still
            // join up.
            clean = false;
            continue;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        if (++have == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            have = 0;
        }
    }
    // Two characters hold one byte (12 bits, 8 used), three hold two.
    if (have == 2) {
        // The low four bits are padding: "1!" gives 16 and 0, so 1024, and shifted by 4 the byte
        // 64.
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (have == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (have == 1) {
        clean = false;  // six bits make no byte
    }
    return clean;
}

}  // namespace subtitles
