// The program's two kinds of modal message box: both have one OK button and the
// application's title as caption.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace ui {

// A plain message, no icon.
void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption);

// The error box: error icon, and the text given a closing "." when its last
// character's code is above that of "." (so "failed" and "why?" get one, "done."
// and "stop!" do not).
void ShowErrorBox(HWND owner, std::wstring_view text, const std::wstring& caption);
std::wstring ErrorBoxText(std::wstring_view text);

}  // namespace ui
