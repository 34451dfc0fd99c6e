/*
 * Saves a picture either as hand-built BMP headers followed by rows written through stdio, or as a
 * PNG through a chain of stream, encoder and frame objects. Both writers rely on the caller for
 * width x height values in pixels and for sides small enough that the byte counts fit in 32 bits.
 * Failures come back as false with a short message, which for PNG includes the HRESULT.
 */
#include "subrender/image_file.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace subrender {
namespace {

using Microsoft::WRL::ComPtr;

// Covers early exits; the normal path of WriteBmp releases the handle first so that it can see the
// result of fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Stores the low byte first, as BMP requires, whatever the machine's byte order: 0x1234 becomes 34
// 12.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Failed(const char* what, HRESULT hr) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
    return text;
}

}  // namespace

bool WriteBmp(const std::wstring& path, std::span<const std::uint32_t> pixels, int width,
              int height, std::string& error) {
    // BMP rows are aligned to four bytes, which 4-byte pixels meet without padding. A 1280x720
    // picture has rows of 5120 bytes and 3686400 bytes in all.
    const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * 4;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    constexpr std::uint32_t kHeaders = 14 + 40;
    std::vector<std::uint8_t> header;
    header.reserve(kHeaders);
    // BITMAPFILEHEADER, then a BITMAPINFOHEADER for bottom-up 32-bit BI_RGB rows.
    header.push_back('B');
    header.push_back('M');
    Put32(header, kHeaders + imageBytes);
    Put32(header, 0);
    // Offset of the pixel data, which follows directly after both headers at byte 54.
    Put32(header, kHeaders);
    Put32(header, 40);
    Put32(header, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up, so the loop below must write the last row
    // first.
    Put32(header, static_cast<std::uint32_t>(height));
    Put16(header, 1);
    Put16(header, 32);
    Put32(header, 0);  // BI_RGB
    Put32(header, imageBytes);
    Put32(header, 2835);  // 72 dpi
    Put32(header, 2835);
    Put32(header, 0);
    Put32(header, 0);

    UniqueFile file(_wfopen(path.c_str(), L"wb"));
    if (!file) {
        error = "cannot create the output file";
        return false;
    }
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    for (int y = height - 1; ok && y >= 0; --y) {
        const std::uint32_t* row = pixels.data() + static_cast<std::size_t>(y) * width;
        ok = std::fwrite(row, 4, static_cast<std::size_t>(width), file.get()) ==
             static_cast<std::size_t>(width);
    }
    // Closing flushes buffered bytes, so its failure counts as a write failure. The call stands
    // before && ok so that the file is closed even after a failed write, and release() keeps the
    // deleter from closing it again.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) error = "cannot write the output file";
    return ok;
}

bool WritePng(const std::wstring& path, std::span<const std::uint32_t> pixels, int width,
              int height, std::string& error) {
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.ReleaseAndGetAddressOf()));
    // The comma operator stores the message and then yields false as the return value.
    if (FAILED(hr)) return error = Failed("creating the imaging factory", hr), false;
    ComPtr<IWICStream> stream;
    hr = factory->CreateStream(stream.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (FAILED(hr)) return error = Failed("creating the output file", hr), false;
    ComPtr<IWICBitmapEncoder> encoder;
    hr = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.ReleaseAndGetAddressOf());
    // From here each step runs only if the previous ones succeeded, so hr keeps the first failure
    // for the message.
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (SUCCEEDED(hr))
        hr = encoder->CreateNewFrame(frame.ReleaseAndGetAddressOf(), options.GetAddressOf());
    if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
    if (SUCCEEDED(hr)) hr = frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height));
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    // The encoder may only offer a near format; then the rows would be misread.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) hr = E_NOTIMPL;
    if (FAILED(hr)) return error = Failed("setting up the PNG encoder", hr), false;

    const UINT stride = static_cast<UINT>(width) * 4;
    // The interface takes a non-const pointer although it only reads the pixels, hence the
    // const_cast.
    hr = frame->WritePixels(static_cast<UINT>(height), stride, stride * static_cast<UINT>(height),
                            reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels.data())));
    // The frame must be committed before the encoder, and the PNG is complete only after both.
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (FAILED(hr)) return error = Failed("writing the PNG", hr), false;
    return true;
}

}  // namespace subrender
