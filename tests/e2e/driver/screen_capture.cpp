// The screen-pixel half of the driver: capture, measures and PNG output.
#include "e2e_driver.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>

#include "win/unique_handle.h"

using Microsoft::WRL::ComPtr;

namespace e2e {

namespace {

// A region wholly outside the image comes back inverted, not empty: for a width of 100, columns
// 150 to 200 become left 150, right 100. Loops from left to right then run zero times, and Crop
// tests for it.
RECT WholeOrClipped(const Image& image, const RECT& rect) {
    if (IsRectEmpty(&rect)) return {0, 0, image.width, image.height};
    return {std::max(0L, rect.left), std::max(0L, rect.top),
            std::min<LONG>(image.width, rect.right), std::min<LONG>(image.height, rect.bottom)};
}

double Luminance(std::uint32_t p) {
    return 0.299 * Image::Red(p) + 0.587 * Image::Green(p) + 0.114 * Image::Blue(p);
}

// Alpha is ignored, and the tolerance is inclusive: with 2, channel values 10 and 12 are near, 10
// and 13 are not.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    return std::abs(Image::Red(a) - Image::Red(b)) <= tolerance &&
           std::abs(Image::Green(a) - Image::Green(b)) <= tolerance &&
           std::abs(Image::Blue(a) - Image::Blue(b)) <= tolerance;
}

// The WIC factory needs COM on this thread; keep whatever the caller already set up.
struct ComScope {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComScope() = default;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        // S_FALSE, COM already initialised in this mode, counts as success and needs its own
        // CoUninitialize. If the thread uses the other mode the call fails, COM stays usable, and
        // there is nothing to undo.
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

}  // namespace

// A COLORREF holds red in its lowest byte, so red and blue change places: 0x000000FF becomes
// 0xFFFF0000.
std::uint32_t Image::FromColorRef(COLORREF c) {
    return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

Image CaptureScreen(const RECT& screenRect) {
    Image image;
    const int width = screenRect.right - screenRect.left;
    const int height = screenRect.bottom - screenRect.top;
    if (width <= 0 || height <= 0) return image;

    const win::UniqueWindowDc screen = win::GetWindowDc(nullptr);
    if (!screen) return image;
    const win::UniqueHdc memory(CreateCompatibleDC(screen.get()));
    if (!memory) return image;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bitmap owns the memory behind bits, so the pixels have to be copied out before this
    // function returns.
    const win::UniqueHbitmap bitmap(
        CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap || !bits) return image;
    {
        // The block ends the selection's lifetime before the pixels are read and before the bitmap
        // is destroyed; GDI does not delete a bitmap that is still selected into a DC.
        const win::UniqueSelection selected = win::Select(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), screenRect.left,
                    screenRect.top, SRCCOPY)) {
            return image;
        }
    }
    // GDI may batch drawing calls; the BitBlt must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    image.width = width;
    image.height = height;
    // Rows of 32-bit pixels need no padding, so the whole bitmap is one run of width * height
    // values.
    image.pixels.assign(source, source + static_cast<size_t>(width) * height);
    // The fourth byte of a BI_RGB pixel carries no alpha. Setting it to 0xFF makes the pixels
    // opaque for SavePng, which writes BGRA, and equal in form to FromColorRef's values.
    for (auto& p : image.pixels) p |= 0xFF000000u;
    return image;
}

Image CaptureClient(HWND window) { return CaptureScreen(ClientRectOnScreen(window)); }

Image CaptureWindow(HWND window) { return CaptureScreen(WindowRectOnScreen(window)); }

Image Crop(const Image& image, const RECT& rect) {
    const RECT r = WholeOrClipped(image, rect);
    Image out;
    if (r.right <= r.left || r.bottom <= r.top) return out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = r.top; y < r.bottom; ++y) {
        // Points at the start of row y: with a width of 100, y 2 and left 10, the copy begins at
        // index 210.
        const auto row = image.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width;
        out.pixels.insert(out.pixels.end(), row + r.left, row + r.right);
    }
    return out;
}

RegionStats Measure(const Image& image, const RECT& rect) {
    const RECT r = WholeOrClipped(image, rect);
    RegionStats stats;
    double sum = 0;
    double sumSquares = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const double l = Luminance(image.At(x, y));
            sum += l;
            sumSquares += l * l;
            ++stats.pixelCount;
        }
    }
    // Avoids a division by zero; an empty image or a region outside it yields all zeros.
    if (stats.pixelCount == 0) return stats;
    stats.mean = sum / static_cast<double>(stats.pixelCount);
    // Mean of the squares minus the square of the mean: luminances 0 and 100 give 5000 - 2500 =
    // 2500. Rounding can push a flat region slightly below zero, hence the clamp.
    stats.variance =
        std::max(0.0, sumSquares / static_cast<double>(stats.pixelCount) - stats.mean * stats.mean);
    return stats;
}

size_t CountDifferent(const Image& a, const Image& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) {
        return std::max(a.pixels.size(), b.pixels.size());
    }
    size_t count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (!Near(a.pixels[i], b.pixels[i], tolerance)) ++count;
    }
    return count;
}

size_t CountIf(const Image& image, const std::function<bool(std::uint32_t)>& predicate,
               const RECT& rect) {
    const RECT r = WholeOrClipped(image, rect);
    size_t count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            if (predicate(image.At(x, y))) ++count;
        }
    }
    return count;
}

size_t CountColor(const Image& image, std::uint32_t color, int tolerance, const RECT& rect) {
    // The rectangle is passed on unchanged, so CountIf does the clipping and treats an empty one
    // as the whole image.
    return CountIf(
        image, [&](std::uint32_t p) { return Near(p, color, tolerance); }, rect);
}

bool SavePng(const Image& image, const std::wstring& path) {
    if (image.Empty()) return false;
    // Declared before the ComPtrs so that it is destroyed after them: the interfaces must be
    // released before CoUninitialize runs, on the early returns too.
    ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.ReleaseAndGetAddressOf())))) {
        return false;
    }
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.ReleaseAndGetAddressOf()))) return false;
    if (FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE))) return false;
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr,
                                      encoder.ReleaseAndGetAddressOf()))) {
        return false;
    }
    if (FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) return false;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(encoder->CreateNewFrame(frame.ReleaseAndGetAddressOf(), nullptr))) return false;
    if (FAILED(frame->Initialize(nullptr))) return false;
    if (FAILED(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height)))) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (FAILED(frame->SetPixelFormat(&format))) return false;
    // SetPixelFormat may replace the requested format with one the encoder supports. The buffer is
    // handed over unconverted, so any other format would misread its bytes.
    if (format != GUID_WICPixelFormat32bppBGRA) return false;
    // Four bytes per pixel without padding: 1920 x 1080 gives a stride of 7680 and a size of
    // 8294400.
    const UINT stride = static_cast<UINT>(image.width) * 4;
    const UINT size = stride * static_cast<UINT>(image.height);
    // WritePixels takes a non-const pointer but only reads from it, so the const image stays
    // unchanged.
    auto* bytes = reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(image.pixels.data()));
    if (FAILED(frame->WritePixels(static_cast<UINT>(image.height), stride, size, bytes))) {
        return false;
    }
    // The frame has to be committed before the encoder, whose own commit completes the file.
    if (FAILED(frame->Commit())) return false;
    return SUCCEEDED(encoder->Commit());
}

}  // namespace e2e
