// A child window of a form, placed and captioned from the form's stored description.
// Its window is made on demand: the first call of Handle creates it.
#pragma once

#include <string>

#include <windows.h>

namespace ui {

struct ControlDescription {
    std::wstring name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::wstring caption;
    int tabOrder = 0;
};

class Control {
  public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    // Where and how the control's window goes once it is made.
    void Place(HWND parent, const ControlDescription& description, HFONT font, int id);
    // The control's window, made now if it does not exist yet.
    HWND Handle();
    bool HandleAllocated() const { return CurrentHandle() != nullptr; }
    // A WM_COMMAND notification the control sent to its parent.
    virtual void Notify(WORD /*code*/) {}

  protected:
    virtual void CreateHandle(HWND parent, const ControlDescription& description, HFONT font,
                              int id) = 0;
    virtual HWND CurrentHandle() const = 0;

  private:
    HWND parent_ = nullptr;
    ControlDescription description_;
    HFONT font_ = nullptr;
    int id_ = 0;
};

}  // namespace ui
