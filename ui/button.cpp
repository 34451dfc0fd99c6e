#include "ui/button.h"

namespace ui {

Button::~Button() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

void Button::CreateHandle(HWND parent, const ControlDescription& d, HFONT font, int id) {
    const HWND hwnd = ::CreateWindowExW(
        0, L"Button", d.caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, d.left,
        d.top, d.width, d.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return;
    // The system's button procedure is wrapped only to see the window go, so that the
    // handle is forgotten then and never reaches a window that later gets its value.
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    systemProcedure_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Button::Procedure)));
    hwnd_ = hwnd;
    ::SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

HWND Button::CurrentHandle() const { return hwnd_; }

void Button::Notify(WORD code) {
    if (code == BN_CLICKED && OnClick) OnClick();
}

LRESULT CALLBACK Button::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Button*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    const WNDPROC system = self->systemProcedure_;
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return ::CallWindowProcW(system, hwnd, message, wParam, lParam);
}

}  // namespace ui
