// The main window: the Open button, the file-open dialog and the panel that hosts
// the video window, with the three handlers.
#pragma once

#include <string_view>

#include "ui/button.h"
#include "ui/form.h"
#include "ui/open_dialog.h"
#include "ui/panel.h"

class TForm1 : public ui::Form {
  public:
    ui::Button Button1;
    ui::OpenDialog OpenDialog1;
    ui::Panel Panel1;

    TForm1();

    void Button1Click();
    void FormCreate();
    void FormClose(ui::CloseAction& action);

  protected:
    ui::Control* FindComponent(std::wstring_view name) override;

  private:
    bool openRunning_ = false;
};

// The stored description of the main window, for 96 dots per inch and a text
// height of 13.
const ui::FormDescription& Form1Description();

// The one main window while the program runs, null outside it.
extern TForm1* Form1;
