// Push button: the system's button class, its click reported through OnClick.
#pragma once

#include <functional>

#include "ui/control.h"

namespace ui {

class Button : public Control {
  public:
    Button() = default;
    ~Button() override;

    std::function<void()> OnClick;
    void Notify(WORD code) override;

  protected:
    void CreateHandle(HWND parent, const ControlDescription& description, HFONT font,
                      int id) override;
    // Null from the moment the window is destroyed (by the parent or anyone else).
    HWND CurrentHandle() const override;

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    WNDPROC systemProcedure_ = nullptr;
};

}  // namespace ui
