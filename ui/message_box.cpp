#include "ui/message_box.h"

namespace ui {

void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption) {
    ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
}

std::wstring ErrorBoxText(std::wstring_view text) {
    std::wstring shown(text);
    if (!shown.empty() && shown.back() > L'.') shown += L'.';
    return shown;
}

void ShowErrorBox(HWND owner, std::wstring_view text, const std::wstring& caption) {
    ::MessageBoxW(owner, ErrorBoxText(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

std::wstring Utf8ToUtf16(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace ui
