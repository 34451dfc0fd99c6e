// The one window base of the layer: the object is found from its window through the
// pointer stored at WM_NCCREATE, and messages go to the derived class's HandleMessage.
#pragma once

#include <windows.h>

namespace ui {

class Window {
  public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    virtual ~Window();

    // Null until created and again once the window is destroyed.
    HWND Handle() const { return hwnd_; }
    void Destroy();

  protected:
    struct ClassInfo {
        const wchar_t* name;
        UINT style;
        HBRUSH background;
        HICON icon;
    };
    // Registers the class on first use in the process.
    HWND CreateOfClass(const ClassInfo& windowClass, DWORD exStyle, DWORD style,
                       const wchar_t* caption, int x, int y, int width, int height, HWND parent,
                       HMENU idOrMenu);
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
};

}  // namespace ui
