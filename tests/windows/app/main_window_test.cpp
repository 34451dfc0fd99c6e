/*
 * Builds the main form from its stored description, then reads the resulting window back through
 * Win32 calls and compares it with literal values. The pixel numbers hold only at 96 dpi with a
 * 13-pixel text height, so both are checked first and the test skips otherwise. The frame and font
 * are compared one by one, the child controls through a table with one row each.
 */
#include "app/main_window.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include "support/window_query.h"

namespace {

TEST(TForm1, BuildsTheStoredWindowAt96Dpi) {
    TForm1 form;
    form.Load(Form1Description(), true);
    ::CoUninitialize();  // FormCreate's level; FormClose does not run here
    if (ui::ScreenPixelsPerInch() != 96 || ui::MeasureTextHeight(form.Font()) != 13) {
        GTEST_SKIP() << "needs 96 dpi and Tahoma (text height 13) to compare unscaled values";
    }
    const HWND window = form.Handle();
    EXPECT_EQ(test::TextOf(window), L"Form1");
    RECT client{};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, 428);
    EXPECT_EQ(client.bottom, 368);
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));

    LOGFONTW font{};
    ASSERT_NE(::GetObjectW(form.Font(), sizeof(font), &font), 0);
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    // A negative lfHeight gives the character height without internal leading. At 96 dpi, 8 points
    // are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
    EXPECT_EQ(font.lfHeight, -11);

    struct Row {
        const char* name;
        HWND child;
        std::wstring className;
        std::wstring caption;
        RECT rect;
    };
    const Row rows[] = {
        {"Button1", form.Button1.Handle(), L"Button", L"Открыть", {176, 335, 251, 360}},
        {"Panel1", form.Panel1.Handle(), L"TPanel", L"Panel1", {8, 8, 424, 313}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.child, nullptr);
        EXPECT_EQ(::GetParent(row.child), window);
        EXPECT_EQ(test::ClassOf(row.child), row.className);
        EXPECT_EQ(test::TextOf(row.child), row.caption);
        const RECT r = test::RectInParent(row.child);
        EXPECT_EQ(r.left, row.rect.left);
        EXPECT_EQ(r.top, row.rect.top);
        EXPECT_EQ(r.right, row.rect.right);
        EXPECT_EQ(r.bottom, row.rect.bottom);
        EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(row.child, WM_GETFONT, 0, 0)),
                  form.Font());
    }
    // Tab order: the button first.
    EXPECT_EQ(::GetWindow(window, GW_CHILD), form.Button1.Handle());
    // The panel's outer size is 424 - 8 = 416 by 313 - 8 = 305, so these values mean that no
    // border is taken from its client area.
    const RECT panelClient = form.Panel1.ClientRect();
    EXPECT_EQ(panelClient.right, 416);
    EXPECT_EQ(panelClient.bottom, 305);
}

}  // namespace
