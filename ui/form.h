// The form: a top-level window built from its stored description, with its child
// controls, its font, and the create and close events.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "win/unique_handle.h"
#include "ui/window.h"

namespace ui {

struct FormDescription {
    std::wstring className;
    std::wstring caption;
    int clientWidth = 0;
    int clientHeight = 0;
    std::wstring fontName;
    int fontHeight = 0;
    // The screen and text height the positions and sizes are stored for.
    int pixelsPerInch = 96;
    int textHeight = 13;
    // In creation order; each is found by name in the form.
    std::vector<ControlDescription> controls;
};

// What a close handler may decide. The main form's default ends the program.
enum class CloseAction { None, Hide, Minimize };

// The description's values as the screen shows them: the font height scaled by
// the screen's dots per inch / stored, then, when the text height measured with
// that font differs from the stored one, every position and size and the client
// size in the ratio measured / stored.
FormDescription ScaledDescription(const FormDescription& stored, int screenPixelsPerInch,
                                  int measuredTextHeight);

class Form : public Window {
  public:
    std::function<void()> OnCreate;
    std::function<void(CloseAction&)> OnClose;

    // Creates the window at the position the system chooses, not yet shown, makes
    // the controls' windows, then runs OnCreate.
    void Load(const FormDescription& description, bool ownTaskbarButton);
    HFONT Font() const { return font_.get(); }

  protected:
    // The component field the description names.
    virtual Control* FindComponent(std::wstring_view name) = 0;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void OnCloseMessage();
    win::UniqueHfont font_;
    std::vector<Control*> controls_;
};

// Height of "0" in the given font on the screen, as the form measures it.
int MeasureTextHeight(HFONT font);
int ScreenPixelsPerInch();

}  // namespace ui
