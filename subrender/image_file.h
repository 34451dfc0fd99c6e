// Writes a picture to a file: a 32-bit BMP by hand, a PNG through the Windows
// Imaging Component.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace subrender {

// `pixels` are top-down rows of width x height BGRA values (0xAARRGGBB); the
// alpha is kept in both formats. Returns false and says why in `error`.
bool WriteBmp(const std::wstring& path, std::span<const std::uint32_t> pixels, int width,
              int height, std::string& error);
// Needs COM initialised on the calling thread.
bool WritePng(const std::wstring& path, std::span<const std::uint32_t> pixels, int width,
              int height, std::string& error);

}  // namespace subrender
