/*
 * Loads small forms from a stored description and checks their scaling, their windows and their
 * closing. The pure calculations, ScaledDescription and ShowCommandFor, are tested by tables. The
 * other tests make real windows through TwoControlForm, whose controls are matched by name with
 * the stored ones, and then query the system for positions, styles and handles. Asking a control
 * for its Handle makes the window if there is none, so HandleAllocated is used where the absence
 * of one is checked.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include "ui/application.h"
#include "ui/button.h"
#include "ui/panel.h"
#include "support/window_query.h"

namespace {

// The form as designed: a font height of -11 at 96 dpi, with text measured 13 high. The scaling
// below is relative to these values.
ui::FormDescription Stored() {
    return {
        L"TScaledForm",
        L"Form1",
        428,
        368,
        L"Tahoma",
        -11,
        96,
        13,
        {{L"Button1", 176, 335, 75, 25, L"Открыть", 0}, {L"Panel1", 8, 8, 416, 305, L"Panel1", 1}}};
}

TEST(ScaledDescription, FontByDpiThenGeometryByMeasuredTextHeight) {
    struct Row {
        const char* name;
        int dpi;
        int measured;
        int fontHeight;
        int clientWidth, clientHeight;
        RECT button;  // left, top, width, height
    };
    // The font follows the dpi: -11 * 120 / 96 = -13.75, rounded to -14. The geometry follows the
    // measured height over the stored 13: a width of 428 becomes 428 * 16 / 13 = 526.8, so 527. At
    // 144 dpi the font changes to -17, yet a measured 13 leaves the geometry as stored.
    const Row rows[] = {
        {"as stored", 96, 13, -11, 428, 368, {176, 335, 75, 25}},
        {"wider fallback face at 96 dpi", 96, 14, -11, 461, 396, {190, 361, 81, 27}},
        {"125 %", 120, 16, -14, 527, 453, {217, 412, 92, 31}},
        {"150 % with a text height of 13", 144, 13, -17, 428, 368, {176, 335, 75, 25}},
        {"smaller text shrinks", 96, 12, -11, 395, 340, {162, 309, 69, 23}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ui::FormDescription d = ui::ScaledDescription(Stored(), row.dpi, row.measured);
        EXPECT_EQ(d.fontHeight, row.fontHeight);
        EXPECT_EQ(d.clientWidth, row.clientWidth);
        EXPECT_EQ(d.clientHeight, row.clientHeight);
        ASSERT_EQ(d.controls.size(), 2u);
        EXPECT_EQ(d.controls[0].left, row.button.left);
        EXPECT_EQ(d.controls[0].top, row.button.top);
        EXPECT_EQ(d.controls[0].width, row.button.right);
        EXPECT_EQ(d.controls[0].height, row.button.bottom);
        EXPECT_EQ(d.controls[0].caption, L"Открыть");
    }
}

// Plain minimised falls back to normal; the minimised state that is passed on is the one without
// activation.
TEST(ShowCommand, MaximisedAndMinimisedWithoutActivationOtherwiseNormal) {
    struct Row {
        const char* name;
        bool given;
        WORD show;
        int expected;
    };
    const Row rows[] = {
        {"none given", false, SW_SHOWMAXIMIZED, SW_SHOWNORMAL},
        {"maximised", true, SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
        {"minimised without activation", true, SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE},
        {"minimised", true, SW_SHOWMINIMIZED, SW_SHOWNORMAL},
        {"hidden", true, SW_HIDE, SW_SHOWNORMAL},
        {"normal", true, SW_SHOWNORMAL, SW_SHOWNORMAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // The show value counts when this flag is set. The first row leaves a maximised value
        // without the flag, to prove that it is ignored.
        startup.dwFlags = row.given ? STARTF_USESHOWWINDOW : 0;
        startup.wShowWindow = row.show;
        EXPECT_EQ(ui::ShowCommandFor(startup), row.expected);
    }
}

class TwoControlForm : public ui::Form {
  public:
    ui::Button Button1;
    ui::Panel Panel1;
    int closes = 0;
    TwoControlForm() {
        OnClose = [this](ui::CloseAction&) { ++closes; };
    }

  protected:
    // Load reaches the members through this, so the names must match those in Stored().
    ui::Control* FindComponent(std::wstring_view name) override {
        if (name == L"Button1") return &Button1;
        if (name == L"Panel1") return &Panel1;
        return nullptr;
    }
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The sizes go above and below the stored 428 x 368, so controls that were anchored, realigned or
// scaled with the window would be caught.
TEST(Form, ResizingMovesNothing) {
    TwoControlForm form;
    form.Load(Stored(), true);
    const RECT button = test::RectInParent(form.Button1.Handle());
    const RECT panel = test::RectInParent(form.Panel1.Handle());
    RECT frame{};
    ::GetWindowRect(form.Handle(), &frame);

    struct Size {
        const char* name;
        int width, height;
    };
    const Size sizes[] = {{"larger", 900, 700}, {"smaller", 200, 150}, {"back", 500, 420}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(size.name);
        ASSERT_TRUE(::SetWindowPos(form.Handle(), nullptr, 0, 0, size.width, size.height,
                                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
        EXPECT_TRUE(SameRect(test::RectInParent(form.Button1.Handle()), button));
        EXPECT_TRUE(SameRect(test::RectInParent(form.Panel1.Handle()), panel));
    }
    // A window smaller than its contents must not answer with scroll bars either, as scrolling
    // would move the controls.
    EXPECT_FALSE(::GetWindowLongPtrW(form.Handle(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
}

// The button's window can go without the button (its parent destroyed, or it alone):
// the button forgets it then, so it never asks about or destroys whatever window
// gets that handle value next; the window it makes afterwards works as the first.
TEST(Button, ForgetsItsWindowWhenItGoes) {
    TwoControlForm form;
    form.Load(Stored(), true);
    int clicks = 0;
    form.Button1.OnClick = [&] { ++clicks; };
    const HWND first = form.Button1.Handle();
    ASSERT_NE(first, nullptr);
    ::SendMessageW(first, BM_CLICK, 0, 0);
    // BM_CLICK is sent, not posted, so the handler has run by the time the call returns.
    EXPECT_EQ(clicks, 1);

    ::DestroyWindow(first);
    // Handle() would make a new window here and hide a stale handle.
    EXPECT_FALSE(form.Button1.HandleAllocated());
    const HWND second = form.Button1.Handle();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(::IsWindow(second));
    ::SendMessageW(second, BM_CLICK, 0, 0);
    // The handler was set once, before the first window, and must still be reached from the
    // second.
    EXPECT_EQ(clicks, 2);

    form.Destroy();
    // This time the button's window goes because its parent does.
    EXPECT_FALSE(form.Button1.HandleAllocated());
    EXPECT_FALSE(::IsWindow(second));
}

// The loop's end and the window's end are separate steps: Run returns after the close, and
// RunExitSteps destroys the window.
TEST(Form, ClosingTheMainFormEndsTheLoopAndLeavesTheWindow) {
    ui::Application application;
    TwoControlForm form;
    application.CreateForm(form);
    form.Load(Stored(), true);
    // The close is posted, so it waits in the queue until the loop takes it.
    application.Run([&] { ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(form.closes, 1);
    ASSERT_NE(form.Handle(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(form.Handle()));
    application.RunExitSteps();
    EXPECT_EQ(form.Handle(), nullptr);
    // Destroying the window in the exit steps must not count as a second close.
    EXPECT_EQ(form.closes, 1);
}

TEST(Panel, MakesItsWindowOnDemandAndClipsItsChildren) {
    TwoControlForm form;
    form.Load(Stored(), true);
    ui::Panel later;
    later.Place(form.Handle(), {L"Later", 20, 30, 100, 50, L"Later", 2}, form.Font(), 99);
    // Place keeps the position, parent and font; the window comes with the first Handle().
    EXPECT_FALSE(later.HandleAllocated());
    const HWND window = later.Handle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(later.HandleAllocated());
    EXPECT_EQ(later.Handle(), window);
    EXPECT_EQ(::GetParent(window), form.Handle());
    const RECT client = later.ClientRect();
    // The client area is as large as the 100 x 50 asked for, so no border takes space from it.
    EXPECT_TRUE(SameRect(client, RECT{0, 0, 100, 50}));
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    // With this style the panel's own painting leaves out the areas of its child windows.
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    EXPECT_FALSE(style & WS_BORDER);
    EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)), form.Font());
}

}  // namespace
