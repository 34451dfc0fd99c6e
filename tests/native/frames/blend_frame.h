// The blend tests' frame: where each sample of a frame lives, written out
// independently of frame_planes, and helpers to fill and compare frames.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/overlay.h"
#include "frames/pixel_format.h"

namespace frames::test_support {

inline constexpr std::uint8_t kCanary = 0xA5;

inline std::uint32_t Bgra(int b, int g, int r, int a) {
    return static_cast<std::uint32_t>(b) | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(a) << 24;
}

inline bool IsYuv(PixelFormat f) { return f != PixelFormat::Rgb32; }
inline bool Is420(PixelFormat f) {
    return f == PixelFormat::Nv12 || f == PixelFormat::Yv12 || f == PixelFormat::I420;
}

// A frame with its own idea of where each sample lives (written out here rather
// than taken from frame_planes, so a wrong plane offset there shows up).
struct TestFrame {
    FrameLayout layout;
    std::vector<std::uint8_t> bytes;

    TestFrame(PixelFormat format, int width, int height, std::ptrdiff_t stride, bool bottomUp) {
        layout = {format, width, height, stride, bottomUp};
        std::size_t size = static_cast<std::size_t>(stride * height);
        if (Is420(format)) size += static_cast<std::size_t>(stride * ((height + 1) / 2));
        bytes.assign(size, kCanary);
    }

    int ChromaRows() const { return (layout.height + 1) / 2; }

    // Offsets of the samples of pixel (x, y) in picture order.
    std::size_t Rgb(int x, int y, int channel) const {
        const int row = layout.bottomUp ? layout.height - 1 - y : y;
        return static_cast<std::size_t>(row * layout.stride + 4 * x + channel);
    }
    std::size_t Luma(int x, int y) const {
        if (layout.format == PixelFormat::Yuy2)
            return static_cast<std::size_t>(y * layout.stride + 2 * x);
        return static_cast<std::size_t>(y * layout.stride + x);
    }
    // Chroma of block (bx, by); `v` picks V instead of U.
    std::size_t Chroma(int bx, int by, bool v) const {
        return static_cast<std::size_t>(ChromaOffset(bx, by, v));
    }
    std::ptrdiff_t ChromaOffset(int bx, int by, bool v) const {
        const std::ptrdiff_t s = layout.stride;
        const std::ptrdiff_t luma = s * layout.height;
        switch (layout.format) {
            case PixelFormat::Yuy2:
                return by * s + 4 * bx + (v ? 3 : 1);
            case PixelFormat::Nv12:
                return luma + by * s + 2 * bx + (v ? 1 : 0);
            case PixelFormat::I420:
            case PixelFormat::Yv12: {
                const bool first = (layout.format == PixelFormat::I420) != v;
                return luma + (first ? 0 : s / 2 * ChromaRows()) + by * (s / 2) + bx;
            }
            case PixelFormat::Rgb32:
                break;
        }
        ADD_FAILURE() << "RGB32 has no chroma";
        return 0;
    }
    int ChromaBlockRows() const {
        return layout.format == PixelFormat::Yuy2 ? layout.height : ChromaRows();
    }
    int ChromaBlockHeight() const { return layout.format == PixelFormat::Yuy2 ? 1 : 2; }

    // Every picture sample set: RGB32 to `rgb`, YUV to (y, u, v).
    void Fill(std::uint32_t rgb, std::uint8_t y, std::uint8_t u, std::uint8_t v) {
        for (int py = 0; py < layout.height; ++py)
            for (int px = 0; px < layout.width; ++px) {
                if (IsYuv(layout.format)) {
                    bytes[static_cast<std::size_t>(Luma(px, py))] = y;
                } else {
                    for (int c = 0; c < 4; ++c)
                        bytes[static_cast<std::size_t>(Rgb(px, py, c))] =
                            static_cast<std::uint8_t>(rgb >> (8 * c));
                }
            }
        if (!IsYuv(layout.format)) return;
        for (int by = 0; by < ChromaBlockRows(); ++by)
            for (int bx = 0; bx < (layout.width + 1) / 2; ++bx) {
                bytes[static_cast<std::size_t>(Chroma(bx, by, false))] = u;
                bytes[static_cast<std::size_t>(Chroma(bx, by, true))] = v;
            }
    }

    std::uint8_t At(std::size_t offset) const { return bytes[offset]; }
};

// The first byte where two frames differ, described for the failure message.
inline std::string FirstDifference(const std::vector<std::uint8_t>& actual,
                                   const std::vector<std::uint8_t>& expected) {
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
    return "";
}

inline Overlay UniformOverlay(int left, int top, int width, int height, std::uint32_t px) {
    Overlay o{left, top, width, height, {}};
    o.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), px);
    return o;
}

}  // namespace frames::test_support
