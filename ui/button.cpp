#include "ui/button.h"

namespace ui {

Button::~Button() {
    if (const HWND hwnd = CurrentHandle()) ::DestroyWindow(hwnd);
}

void Button::CreateHandle(HWND parent, const ControlDescription& d, HFONT font, int id) {
    hwnd_ = ::CreateWindowExW(
        0, L"Button", d.caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, d.left,
        d.top, d.width, d.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

HWND Button::CurrentHandle() const { return hwnd_ && ::IsWindow(hwnd_) ? hwnd_ : nullptr; }

void Button::Notify(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

}  // namespace ui
