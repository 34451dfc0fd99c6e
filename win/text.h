// Conversions between UTF-8 (or another code page) and the UTF-16 of the wide APIs.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace win {

// Both converters call the Windows API twice, first to measure the output, then to fill a string
// of exactly that length.
inline std::wstring ToWide(std::string_view text, UINT codePage = CP_UTF8) {
    // The API rejects a zero input length, so empty text returns before the call.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

inline std::string FromWide(std::wstring_view text, UINT codePage = CP_UTF8) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The explicit size leaves out any terminator: L"é" is 1 unit in and 2 bytes out. CP_UTF8
    // requires the last two arguments to be null.
    const int length =
        ::WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace win
