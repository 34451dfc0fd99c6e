// The program file's resources, read from Subplayer.exe itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_driver.h"
#include "win/unique_handle.h"

namespace {

// Maps the executable as data before each test, so its resources can be read without running any
// of its code. owned_ holds the module until the test object is destroyed; module_ is a borrowed
// copy for the resource calls.
class Resources : public testing::Test {
  protected:
    void SetUp() override {
        owned_.reset(::LoadLibraryExW(e2e::WindowsPath(SUBPLAYER_EXE).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        module_ = owned_.get();
        ASSERT_NE(module_, nullptr) << "cannot load " << SUBPLAYER_EXE;
    }
    // A missing resource gives an empty string, so callers must check the size before indexing.
    // The bytes are copied because LockResource returns a pointer into the mapped module.
    std::string Bytes(const wchar_t* name, const wchar_t* type) const {
        const HRSRC found = ::FindResourceW(module_, name, type);
        if (!found) return {};
        const HGLOBAL loaded = ::LoadResource(module_, found);
        const auto* data = static_cast<const char*>(::LockResource(loaded));
        return std::string(data, ::SizeofResource(module_, found));
    }
    win::UniqueHmodule owned_;
    HMODULE module_ = nullptr;
};

TEST_F(Resources, ManifestAsksForCommonControls6AsInvokerAndNothingAboutDpi) {
    const std::string manifest = Bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    const auto has = [&](const char* text) { return manifest.find(text) != std::string::npos; };
    EXPECT_TRUE(has("name=\"Microsoft.Windows.Common-Controls\""));
    EXPECT_TRUE(has("version=\"6.0.0.0\""));
    EXPECT_TRUE(has("level=\"asInvoker\""));
    EXPECT_FALSE(has("dpiAware"));
    EXPECT_FALSE(has("dpiAwareness"));
}

TEST_F(Resources, MainIconIs32By32At32BitsPerPixel) {
    // The icon group: a 6-byte header, then 14-byte entries.
    const std::string group = Bytes(L"MAINICON", MAKEINTRESOURCEW(14));
    ASSERT_GE(group.size(), 6u + 14u);
    // Reads a little-endian 16-bit value: bytes 0x20 0x00 give 32. The casts to unsigned char keep
    // bytes from 0x80 upwards from being sign-extended.
    const auto word = [&](size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                     static_cast<unsigned char>(group[at + 1]) << 8);
    };
    const unsigned count = word(4);
    ASSERT_EQ(count, 1u);
    // The entry starts right after the header. The furthest byte read from it is 6 + 6 + 1 = 13,
    // within the 20 bytes asserted above.
    const size_t entry = 6;
    EXPECT_EQ(static_cast<unsigned char>(group[entry]), 32u);      // width
    EXPECT_EQ(static_cast<unsigned char>(group[entry + 1]), 32u);  // height
    EXPECT_EQ(word(entry + 6), 32u);                               // bits per pixel

    const HICON icon =
        static_cast<HICON>(::LoadImageW(module_, L"MAINICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    // GetIconInfo creates both bitmaps for the caller, who must delete them. The wrappers do that
    // when the test ends, also when an assertion below returns early.
    const win::UniqueHbitmap colourBitmap(info.hbmColor), mask(info.hbmMask);
    BITMAP colour{};
    ASSERT_NE(::GetObjectW(info.hbmColor, sizeof(colour), &colour), 0);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    ::DestroyIcon(icon);
}

}  // namespace
