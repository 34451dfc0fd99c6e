// The command line of subrender: which script, which moment, what size and where
// the picture goes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace subrender {

// Frames larger than this on either side are refused rather than allocated.
inline constexpr int kMaxSide = 8192;

struct Arguments {
    std::wstring file;
    std::int64_t atMs = 0;
    int width = 0;
    int height = 0;
    std::uint32_t background = 0x000000;  // 0xRRGGBB
    std::wstring out;
};

inline constexpr const char* kUsage =
    "usage: subrender FILE --at MS --size WxH [--background RRGGBB] --out OUT.bmp|OUT.png";

// The arguments after the program's name. On a mistake, nothing and `error` says
// which argument is wrong, in one line.
std::optional<Arguments> ParseArguments(std::span<const std::wstring_view> args,
                                        std::string& error);

// "OUT.png" in any case asks for PNG; any other name gets a BMP.
bool WantsPng(std::wstring_view path);

}  // namespace subrender
