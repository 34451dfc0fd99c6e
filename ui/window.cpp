/*
 * Ties a C++ object to its window and routes the window's messages to it. CreateOfClass passes the
 * object to the system, Procedure stores it in the window at WM_NCCREATE, and later messages find
 * it there. The link is cut on both sides at WM_NCDESTROY, so Handle() turns null however the
 * window was destroyed.
 */
#include "ui/window.h"

#include "ui/application.h"

namespace ui {

// The derived part is already gone here, so messages sent during this destruction reach only
// Window::HandleMessage. A class that must handle them itself has to call Destroy earlier.
Window::~Window() { Destroy(); }

void Window::Destroy() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

HWND Window::CreateOfClass(const ClassInfo& windowClass, DWORD exStyle, DWORD style,
                           const wchar_t* caption, int x, int y, int width, int height, HWND parent,
                           HMENU idOrMenu) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // The first registration of a name wins: later calls with that name reuse its style,
    // background and icon, whatever they pass.
    if (!::GetClassInfoExW(instance, windowClass.name, &existing)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = windowClass.style;
        wc.lpfnWndProc = Procedure;
        wc.hInstance = instance;
        wc.hIcon = windowClass.icon;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = windowClass.background;
        wc.lpszClassName = windowClass.name;
        ::RegisterClassExW(&wc);
    }
    return ::CreateWindowExW(exStyle, windowClass.name, caption, style, x, y, width, height, parent,
                             idOrMenu, instance, this);
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Set before CreateWindowExW returns, so handlers running during creation can already use
        // Handle().
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // stored yet.
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    // A C++ exception must not unwind through the system's frames: a handler's error
    // ends that handler here and is shown in the error box, and the program goes on.
    try {
        result = self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        ShowException(std::current_exception());
    }
    // Runs after the handler, even one that threw, and still uses self, so a handler must not
    // delete its object during WM_NCDESTROY.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace ui
