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
    // Null once the parent has taken the button's window down with it.
    HWND CurrentHandle() const override;

  private:
    HWND hwnd_ = nullptr;
};

}  // namespace ui
