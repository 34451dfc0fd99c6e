/*
 * Checks the text and look of the message boxes, and that an error escaping from a handler ends in
 * such a box without ending the program. A box blocks its caller until it is answered, so a
 * DialogWatcher is set up first, finds the box by its caption, records it and presses OK. Join
 * then hands over the record for the checks. The last test does the same over a running message
 * loop.
 */
#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/dialog_watcher.h"
#include "support/watchdog.h"
#include "ui/application.h"
#include "ui/button.h"
#include "ui/form.h"

namespace {

TEST(ErrorBoxText, GetsAFullStopWhenTheLastCodeIsAboveTheFullStops) {
    struct Row {
        const char* name;
        std::wstring text;
        std::wstring shown;
    };
    // The rule compares the last character's code with that of the full stop, 0x2E. The slash is
    // 0x2F and gets one added; the hyphen is 0x2D and the exclamation mark 0x21, so they do not.
    // The question mark is 0x3F, hence the odd "why?.".
    const Row rows[] = {
        {"letter", L"Interface not supported", L"Interface not supported."},
        {"full stop itself", L"done.", L"done."},
        {"question mark is above", L"why?", L"why?."},
        {"slash is just above", L"a/", L"a/."},
        {"hyphen is just below", L"a-", L"a-"},
        {"exclamation mark is below", L"stop!", L"stop!"},
        {"space is below", L"ends in space ", L"ends in space "},
        {"digit is above", L"code 5", L"code 5."},
        {"Cyrillic is above", L"Ошибка", L"Ошибка."},
        {"empty stays empty", L"", L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ui::ErrorBoxText(row.text), row.shown);
    }
}

// Hidden children are passed over here and in the next two helpers, since a dialog may hold
// controls it does not show.
bool HasVisibleIcon(const test::SeenDialog& box) {
    for (const test::Child& child : box.children) {
        if (child.visible && child.showsIcon) return true;
    }
    return false;
}

// Keeps the order of the children and returns the whole list, so a comparison also catches an
// extra button.
std::vector<std::wstring> Buttons(const test::SeenDialog& box) {
    std::vector<std::wstring> buttons;
    for (const test::Child& child : box.children) {
        if (child.visible && child.className == L"Button") buttons.push_back(child.text);
    }
    return buttons;
}

bool ShowsText(const test::SeenDialog& box, const std::wstring& text) {
    for (const test::Child& child : box.children) {
        if (child.visible && child.className == L"Static" && child.text == text) return true;
    }
    return false;
}

// The plain message must show its text unchanged: its last letter is above the full stop, so the
// error box would have added one.
TEST(MessageBoxes, TheErrorBoxHasTheIconAndOneOkTheMessageNoIcon) {
    test::Watchdog watchdog("the message boxes");
    struct Row {
        const char* name;
        bool error;
        std::wstring text;
        std::wstring shown;
        bool icon;
    };
    const Row rows[] = {
        {"error box", true, L"Interface not supported", L"Interface not supported.", true},
        {"message", false, L"Не удалось соединить", L"Не удалось соединить", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::wstring caption = L"Box caption";
        // Made before the box is shown, because the call that shows it does not return until OK is
        // pressed.
        test::DialogWatcher watcher(caption, [](HWND box) { test::PressButton(box, IDOK); });
        if (row.error) {
            ui::ShowErrorBox(nullptr, row.text, caption);
        } else {
            ui::ShowMessage(nullptr, row.text, caption);
        }
        const test::SeenDialog& box = watcher.Join();
        ASSERT_TRUE(box.found);
        EXPECT_TRUE(ShowsText(box, row.shown));
        EXPECT_EQ(HasVisibleIcon(box), row.icon);
        EXPECT_EQ(Buttons(box), std::vector<std::wstring>{L"OK"});
    }
}

// A form with one button whose handler throws the first time it is pressed.
class ThrowingForm : public ui::Form {
  public:
    ui::Button Button;
    int clicks = 0;
    ThrowingForm() {
        Button.OnClick = [this] {
            // The count goes up before the throw, so the second press sees 2 and returns normally.
            if (++clicks == 1) throw std::runtime_error("Interface not supported");
        };
    }

  protected:
    ui::Control* FindComponent(std::wstring_view name) override {
        return name == L"Button" ? &Button : nullptr;
    }
};

// One click throws and brings up the box, a second is handled, then the form closes and Run
// returns.
TEST(Application, ShowsAnEscapedErrorWithTheTitleAndGoesOnRunning) {
    test::Watchdog watchdog("the error box over a running loop");
    ui::Application application;
    ThrowingForm form;
    application.CreateForm(form);
    ui::FormDescription description{L"TThrowingForm",
                                    L"Thrower",
                                    200,
                                    100,
                                    L"Tahoma",
                                    -11,
                                    96,
                                    13,
                                    {{L"Button", 10, 10, 75, 25, L"Press", 0}}};
    form.Load(description, true);
    // The handles are taken here so that the watcher's callbacks copy plain values and do not call
    // into the form.
    const HWND button = form.Button.Handle();
    const HWND window = form.Handle();

    // After the box: press again, which must be handled normally, then close.
    test::DialogWatcher watcher(
        application.Title(), [](HWND box) { test::PressButton(box, IDOK); },
        [=] {
            ::PostMessageW(button, BM_CLICK, 0, 0);
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        });
    // Posted from inside Run, so the exception leaves the handler while the loop is dispatching.
    application.Run([&] { ::PostMessageW(button, BM_CLICK, 0, 0); });

    const test::SeenDialog& box = watcher.Join();
    ASSERT_TRUE(box.found);
    EXPECT_TRUE(ShowsText(box, L"Interface not supported."));
    EXPECT_TRUE(HasVisibleIcon(box));
    // The box belongs to the form, which keeps it in front of that window.
    EXPECT_EQ(box.owner, window);
    // Posted messages keep their order, so the second click was handled before the close; 1 here
    // would mean that the loop did not go on after the error.
    EXPECT_EQ(form.clicks, 2);
    application.RunExitSteps();
    EXPECT_EQ(form.Handle(), nullptr);
}

}  // namespace
