// The frame formats by name, for test and benchmark labels, and the lists of
// them that tests and benchmarks run over.
#pragma once

#include "frames/pixel_format.h"

namespace frames::test_support {

inline const char* NameOf(PixelFormat f) {
    switch (f) {
        case PixelFormat::Rgb32:
            return "RGB32";
        case PixelFormat::Yuy2:
            return "YUY2";
        case PixelFormat::Nv12:
            return "NV12";
        case PixelFormat::Yv12:
            return "YV12";
        case PixelFormat::I420:
            return "I420";
    }
    return "?";
}

inline constexpr PixelFormat kAllFormats[] = {
    PixelFormat::Rgb32, PixelFormat::Yuy2, PixelFormat::Nv12, PixelFormat::Yv12, PixelFormat::I420};
inline constexpr PixelFormat kYuvFormats[] = {PixelFormat::Yuy2, PixelFormat::Nv12,
                                              PixelFormat::Yv12, PixelFormat::I420};

}  // namespace frames::test_support
