/*
 * Wraps MessageBoxW in two calls that block until the user answers; error text first passes
 * through ErrorBoxText.
 */
#include "ui/message_box.h"

namespace ui {

void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption) {
    ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
}

std::wstring ErrorBoxText(std::wstring_view text) {
    std::wstring shown(text);
    // The emptiness test must come first: back() on an empty string is undefined.
    if (!shown.empty() && shown.back() > L'.') shown += L'.';
    return shown;
}

void ShowErrorBox(HWND owner, std::wstring_view text, const std::wstring& caption) {
    ::MessageBoxW(owner, ErrorBoxText(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace ui
