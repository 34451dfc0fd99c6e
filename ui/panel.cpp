/*
 * Creates a child window that paints itself as a raised box with a centred caption. CreateHandle
 * makes the window; its messages then reach HandleMessage, which keeps the font, asks for repaints
 * and leaves the rest to Window. OnPaint reads the caption back from the window each time, so no
 * second copy has to be kept in step.
 */
#include "ui/panel.h"

#include "win/unique_handle.h"

namespace ui {
namespace {

// Highlight on the top and left, shadow on the bottom and right, one pixel wide.
void DrawRaisedBevel(HDC dc, const RECT& r) {
    const HBRUSH light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const HBRUSH dark = ::GetSysColorBrush(COLOR_BTNSHADOW);
    // FillRect leaves out the right and bottom edges. In a 100 by 50 panel the highlight covers x
    // 0 to 98 and y 0 to 48, so the shadow takes the top-right and bottom-left corners.
    const RECT top{r.left, r.top, r.right - 1, r.top + 1};
    const RECT left{r.left, r.top, r.left + 1, r.bottom - 1};
    const RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
    const RECT right{r.right - 1, r.top, r.right, r.bottom};
    ::FillRect(dc, &top, light);
    ::FillRect(dc, &left, light);
    ::FillRect(dc, &bottom, dark);
    ::FillRect(dc, &right, dark);
}

}  // namespace

void Panel::CreateHandle(HWND parent, const ControlDescription& d, HFONT font, int id) {
    font_ = font;
    // A resize repaints the whole panel, since bevel and centring depend on its size. A system
    // colour used as class background must be given as its index plus one.
    const ClassInfo windowClass{kClassName, CS_HREDRAW | CS_VREDRAW,
                                reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), nullptr};
    CreateOfClass(windowClass, 0, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, d.caption.c_str(),
                  d.left, d.top, d.width, d.height, parent,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

RECT Panel::ClientRect() {
    RECT rect{};
    ::GetClientRect(Handle(), &rect);
    return rect;
}

LRESULT Panel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_SETFONT:
            // The font is borrowed: the panel never deletes it, so it must stay valid while the
            // panel can paint.
            font_ = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) ::InvalidateRect(Window::Handle(), nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_);
        case WM_SETTEXT: {
            // The default handling stores the new text; the invalidation then gets it drawn.
            const LRESULT result = Window::HandleMessage(message, wParam, lParam);
            ::InvalidateRect(Window::Handle(), nullptr, TRUE);
            return result;
        }
        default:
            return Window::HandleMessage(message, wParam, lParam);
    }
}

void Panel::OnPaint() {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(Window::Handle(), &paint);
    RECT rect{};
    ::GetClientRect(Window::Handle(), &rect);
    DrawRaisedBevel(dc, rect);
    ::InflateRect(&rect, -1, -1);

    const int length = ::GetWindowTextLengthW(Window::Handle());
    // The extra character holds the terminator GetWindowTextW writes; the resize below drops it.
    std::wstring caption(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(Window::Handle(), caption.data(), length + 1);
    caption.resize(static_cast<size_t>(length));

    const win::UniqueSelection selected =
        win::Select(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    ::DrawTextW(dc, caption.c_str(), length, &rect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    ::EndPaint(Window::Handle(), &paint);
}

}  // namespace ui
