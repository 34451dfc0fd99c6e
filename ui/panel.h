// Panel: a raised outer bevel of width 1 drawn inside its client area, its caption
// centred both ways; it clips its child windows, so a video window in it stays whole.
#pragma once

#include "ui/control.h"
#include "ui/window.h"

namespace ui {

class Panel : public Control, private Window {
  public:
    static constexpr const wchar_t* kClassName = L"TPanel";

    using Control::Handle;
    // Left 0, top 0, right and bottom the client size.
    RECT ClientRect();

  protected:
    void CreateHandle(HWND parent, const ControlDescription& description, HFONT font,
                      int id) override;
    HWND CurrentHandle() const override { return Window::Handle(); }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnPaint();
    HFONT font_ = nullptr;
};

}  // namespace ui
