/*
 * Writes one small picture to disk as BMP and as PNG and reads it back: the BMP field by field
 * from its raw bytes, the PNG through the WIC decoder of Windows. The tests share one constant
 * picture, stored top row first, and each puts its output in a scratch folder of its own. The last
 * test points both writers into a folder that does not exist and expects false together with an
 * error text. COM is started by the tests themselves before WritePng is called.
 */
#include "subrender/image_file.h"

#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>
#include <wrl/client.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "scratch_folder.h"

namespace {

using Microsoft::WRL::ComPtr;

// A 3x2 picture whose every pixel differs, so a flipped, shifted or swapped row shows.
const std::vector<std::uint32_t> kPixels = {0xFF102030, 0xFF405060, 0xFF708090,
                                            0x80A0B0C0, 0xFFD0E0F0, 0xFF010203};

std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the four bytes out because header fields sit at offsets such as 2 and 10, which are not
// aligned for a 32-bit read. The caller must have checked that at + 4 lies within the bytes.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(SubrenderImageFile, BmpIsA32BitBottomUpPicture) {
    ScratchFolder folder;
    const std::wstring path = folder.Path(L"frame.bmp");
    std::string error;
    ASSERT_TRUE(subrender::WriteBmp(path, kPixels, 3, 2, error)) << error;

    const std::vector<std::uint8_t> bytes = ReadAll(path);
    // 54 is the 14-byte file header plus the 40-byte info header. A row of 3 pixels takes 12
    // bytes, already a multiple of four, so no padding is added and the file is 54 + 24 = 78
    // bytes. Asserted, since the fixed offsets below rely on it.
    ASSERT_EQ(bytes.size(), 54u + 6 * 4);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(U32(bytes, 2), bytes.size());
    EXPECT_EQ(U32(bytes, 10), 54u);           // pixels' offset
    EXPECT_EQ(U32(bytes, 18), 3u);            // width
    EXPECT_EQ(U32(bytes, 22), 2u);            // positive height: bottom-up
    // This field is 16 bits wide; the mask drops the upper half, which belongs to the compression
    // field at 30.
    EXPECT_EQ(U32(bytes, 28) & 0xFFFF, 32u);  // bits per pixel
    EXPECT_EQ(U32(bytes, 30), 0u);            // BI_RGB
    // The bottom row comes first.
    EXPECT_EQ(U32(bytes, 54), kPixels[3]);
    EXPECT_EQ(U32(bytes, 54 + 8), kPixels[5]);
    EXPECT_EQ(U32(bytes, 54 + 12), kPixels[0]);
}

TEST(SubrenderImageFile, PngDecodesToTheSamePixels) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        // The inner block releases every COM pointer before CoUninitialize runs.
        ScratchFolder folder;
        const std::wstring path = folder.Path(L"frame.png");
        std::string error;
        ASSERT_TRUE(subrender::WritePng(path, kPixels, 3, 2, error)) << error;
        const std::vector<std::uint8_t> bytes = ReadAll(path);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);

        ComPtr<IWICImagingFactory> factory;
        ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr,
                                               CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))));
        ComPtr<IWICBitmapDecoder> decoder;
        ASSERT_TRUE(SUCCEEDED(factory->CreateDecoderFromFilename(
            path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &decoder)));
        ComPtr<IWICBitmapFrameDecode> frame;
        ASSERT_TRUE(SUCCEEDED(decoder->GetFrame(0, &frame)));
        ComPtr<IWICFormatConverter> converter;
        ASSERT_TRUE(SUCCEEDED(factory->CreateFormatConverter(&converter)));
        // BGRA bytes read as little-endian 32-bit values are 0xAARRGGBB, the layout of kPixels, so
        // the vectors compare directly. The alpha is straight: 0x80A0B0C0 must come back with its
        // colours unscaled.
        ASSERT_TRUE(SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA,
                                                    WICBitmapDitherTypeNone, nullptr, 0,
                                                    WICBitmapPaletteTypeCustom)));
        UINT width = 0, height = 0;
        ASSERT_TRUE(SUCCEEDED(converter->GetSize(&width, &height)));
        EXPECT_EQ(width, 3u);
        EXPECT_EQ(height, 2u);
        std::vector<std::uint32_t> decoded(6);
        // A null rectangle takes the whole picture; the stride is 3 * 4 = 12 bytes and the buffer
        // 12 * 2 = 24.
        ASSERT_TRUE(SUCCEEDED(
            converter->CopyPixels(nullptr, 12, 24, reinterpret_cast<BYTE*>(decoded.data()))));
        EXPECT_EQ(decoded, kPixels);
    }
    CoUninitialize();
}

TEST(SubrenderImageFile, UnwritablePathSaysSo) {
    ScratchFolder folder;
    const std::wstring path = folder.Path(L"missing-folder\\frame.bmp");
    std::string error;
    EXPECT_FALSE(subrender::WriteBmp(path, kPixels, 3, 2, error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Emptied so that the text left by the BMP failure cannot satisfy the PNG check.
    error.clear();
    EXPECT_FALSE(
        subrender::WritePng(folder.Path(L"missing-folder\\frame.png"), kPixels, 3, 2, error));
    EXPECT_FALSE(error.empty());
    CoUninitialize();
}

}  // namespace
