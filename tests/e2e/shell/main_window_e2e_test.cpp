// The main window of the real program, as a user sees it: caption, size, the two
// controls and where they sit, where the window opens, how it shows, resizes and closes.
#include <gtest/gtest.h>

#include "e2e_driver.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

// Both values are upper limits for waiting; the first also bounds the wait for the file dialog
// after the button is pressed.
constexpr DWORD kStartTimeoutMs = 20000;
constexpr DWORD kExitTimeoutMs = 10000;

// The path is converted once, on the first call, and the returned reference stays valid for the
// rest of the run.
const std::wstring& ProgramPath() {
    static const std::wstring path = e2e::WindowsPath(SUBPLAYER_EXE);
    return path;
}

// The device context is a temporary that lives until GetDeviceCaps has returned, so the handle is
// still valid during the call.
int ScreenPixelsPerInch() { return GetDeviceCaps(win::GetWindowDc(nullptr).get(), LOGPIXELSY); }

// Writes position and size as one string, so a single EXPECT_EQ covers all four edges and a
// failure prints both rectangles. The rectangle {176, 335, 251, 360} becomes "176,335 75x25".
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// Googletest builds a new fixture for each test, so every test starts its own program process and
// no window state carries over from one to the next.
class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here or in the window check below keeps the test body from running, so
        // the tests can use window_ without checking it again.
        ASSERT_TRUE(app_.Launch(ProgramPath(), {}, showCommand_)) << "CreateProcess failed";
        window_ = app_.WaitForMainWindow(kStartTimeoutMs);
        ASSERT_NE(window_, nullptr) << "no visible window captioned Form1";
    }
    // Only stores the show command and starts nothing. It has to be called before
    // MainWindow::SetUp, which reads the value when it creates the process.
    void Launch(WORD showCommand) { showCommand_ = showCommand; }

    // Button and Panel search by window class on each call, so they need the window_ that SetUp
    // finds. The result can be null and is checked before a test relies on it.
    HWND Button() const { return e2e::FindChild(window_, L"Button", {}); }
    HWND Panel() const { return e2e::FindChild(window_, L"TPanel", {}); }

    WORD showCommand_ = SW_SHOWNORMAL;
    e2e::AppProcess app_;
    HWND window_ = nullptr;
};

// The class and caption together find the control, while the name only labels failures. The right
// and bottom edges of the rectangle are exclusive.
struct ChildRow {
    const char* name;
    const wchar_t* className;
    const wchar_t* caption;
    RECT rect;  // in the form's client area, at 96 DPI
};

TEST_F(MainWindow, HasTheStoredLayoutAt96Dpi) {
    // The sizes below are exact pixel counts, so at any other DPI the test is skipped rather than
    // compared with scaled values.
    if (ScreenPixelsPerInch() != 96) GTEST_SKIP() << "the stored layout is for 96 DPI";

    EXPECT_EQ(e2e::WindowText(window_), L"Form1");
    const SIZE client = e2e::ClientSize(window_);
    EXPECT_EQ(client.cx, 428);
    EXPECT_EQ(client.cy, 368);
    const LONG style = GetWindowLongW(window_, GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME) << "sizeable border";
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    // The mask holds two bits and the result is nonzero if either is set, so one scroll bar of
    // either kind fails the check.
    EXPECT_FALSE(style & (WS_HSCROLL | WS_VSCROLL));

    // Each rectangle is written as left, top, left + width, top + height. The button ends at
    // 251,360 and the panel at 424,313, both within the 428x368 client area.
    const ChildRow rows[] = {
        {"Button1", L"Button", L"Открыть", {176, 335, 176 + 75, 335 + 25}},
        {"Panel1", L"TPanel", L"Panel1", {8, 8, 8 + 416, 8 + 305}},
    };
    const auto children = e2e::ChildWindows(window_);
    // The loop below looks only for the controls it knows; this count is what notices an extra
    // one.
    EXPECT_EQ(children.size(), std::size(rows)) << "only the button and the panel";
    for (const ChildRow& row : rows) {
        SCOPED_TRACE(row.name);
        HWND child = e2e::FindChild(window_, row.className, row.caption);
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(e2e::IsShown(child));
        EXPECT_EQ(Describe(e2e::RectInParent(child)), Describe(row.rect));
    }
    EXPECT_TRUE(GetWindowLongW(Panel(), GWL_STYLE) & WS_CLIPCHILDREN)
        << "the panel's window clips the video window inside it";
}

TEST_F(MainWindow, OpensWhereTheSystemPlacesANewWindow) {
    // Wine puts a window created at the default position at the work area's top-left
    // and does not cascade; a window of our own made the same way shows where that is.
    RECT expected{};
    {
        // The system chooses a position for CW_USEDEFAULT only on overlapped windows, hence
        // WS_OVERLAPPEDWINDOW. The 200x100 size doesn't matter because only the left and top edges
        // are compared. The window is destroyed at the end of this block, after its rectangle has
        // been copied out.
        const win::UniqueHwnd reference(CreateWindowExW(
            0, L"STATIC", L"reference", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100,
            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(reference);
        ShowWindow(reference.get(), SW_SHOWNOACTIVATE);
        expected = e2e::WindowRectOnScreen(reference.get());
    }

    const RECT actual = e2e::WindowRectOnScreen(window_);
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    RECT workArea{};
    // This check doesn't depend on the reference window: even where both agree, the corner must
    // not lie left of or above the work area.
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_GE(actual.left, workArea.left);
    EXPECT_GE(actual.top, workArea.top);
}

// A launcher may ask where the first default-placed window of a process opens
// (STARTF_USEPOSITION); the system honours it only for a window that leaves its
// position to the system, so this tells such a window from one placed by the program.
TEST_F(MainWindow, OpensWhereTheLauncherAsksTheSystemToPlaceIt) {
    // Two different positions show that the window follows the request and doesn't just happen to
    // open at one of them.
    struct Row {
        const char* name;
        POINT position;
    } const rows[] = {
        {"away from the corner", {137, 91}},
        {"elsewhere", {402, 233}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs a fresh process, because the request applies to a process's first window.
        // The fixture's own program keeps running beside it and supplies the client width to
        // compare with.
        e2e::AppProcess placed;
        ASSERT_TRUE(placed.Launch(ProgramPath(), {}, SW_SHOWNORMAL, {}, row.position));
        const HWND window = placed.WaitForMainWindow(kStartTimeoutMs);
        ASSERT_NE(window, nullptr);
        const RECT frame = e2e::WindowRectOnScreen(window);
        EXPECT_EQ(frame.left, row.position.x);
        EXPECT_EQ(frame.top, row.position.y);
        EXPECT_EQ(e2e::ClientSize(window).cx, e2e::ClientSize(window_).cx) << "size is the form's";
    }
}

TEST_F(MainWindow, ResizingMovesNothing) {
    const HWND button = Button();
    const HWND panel = Panel();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(panel, nullptr);
    // Taken once before the loop, so every row is compared with the starting layout and small
    // shifts can't add up unnoticed.
    const RECT buttonBefore = e2e::RectInParent(button);
    const RECT panelBefore = e2e::RectInParent(panel);
    const RECT frame = e2e::WindowRectOnScreen(window_);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;

    // The sizes are those of the outer frame. At 96 DPI "smaller" cuts the client height from 368
    // to 248, which leaves the button, at 335, out of view; it must still keep its place and bring
    // up no scroll bar.
    struct Row {
        const char* name;
        int width;
        int height;
    } const rows[] = {
        {"larger", width + 200, height + 150},
        {"smaller", width - 150, height - 120},
        {"back", width, height},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(e2e::ResizeWindow(window_, row.width, row.height));
        const RECT now = e2e::WindowRectOnScreen(window_);
        ASSERT_EQ(now.right - now.left, row.width) << "the resize did not happen";
        ASSERT_EQ(now.bottom - now.top, row.height);
        EXPECT_EQ(Describe(e2e::RectInParent(button)), Describe(buttonBefore));
        EXPECT_EQ(Describe(e2e::RectInParent(panel)), Describe(panelBefore));
        EXPECT_FALSE(GetWindowLongW(window_, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
    }
}

// Pixels: the panel's raised bevel of width 1, its caption centred in it, and the
// form's button-face colour around it.
TEST_F(MainWindow, ThePanelShowsARaisedBevelAndItsCaptionCentred) {
    if (ScreenPixelsPerInch() != 96) GTEST_SKIP() << "the stored layout is for 96 DPI";
    // Away from the corner where other programs' windows open, and above them.
    const RECT frame = e2e::WindowRectOnScreen(window_);
    // Leaves a gap of 16 pixels to the right and bottom of the screen: a 440x400 frame on a
    // 1024x768 screen goes to 568,352. SWP_NOSIZE makes the two zero sizes ignored.
    SetWindowPos(window_, HWND_TOPMOST,
                 GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left) - 16,
                 GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top) - 16, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    const HWND panel = Panel();
    ASSERT_NE(panel, nullptr);
    const std::uint32_t face = e2e::Image::FromColorRef(GetSysColor(COLOR_BTNFACE));
    const std::uint32_t light = e2e::Image::FromColorRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const std::uint32_t dark = e2e::Image::FromColorRef(GetSysColor(COLOR_BTNSHADOW));
    // If the theme used one colour for both, a raised bevel couldn't be told from a sunken one.
    ASSERT_NE(light, dark);

    e2e::Image image;
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            // The panel erases its background before it draws the bevel and caption:
            // judge a picture only once two captures in a row agree.
            e2e::Image next = e2e::CaptureWindow(panel);
            // The comparison must come before the move below, which replaces the previous capture.
            // On the first pass image is still empty, so at least two captures are needed.
            const bool settled = !next.Empty() && next.pixels == image.pixels;
            image = std::move(next);
            // Two equal captures could also show a panel not painted yet, so more than half of the
            // pixels must have the face colour as well. On success image holds the settled picture
            // used from here on.
            return settled && e2e::CountColor(image, face) > image.pixels.size() / 2;
        },
        5000, 50))
        << "the panel is not painted in the button-face colour";
    const int w = image.width;
    const int h = image.height;

    // The strips are one pixel thick with exclusive right and bottom edges. The top-right and
    // bottom-left corners, where light meets dark, belong to none of them. For a panel 416 wide
    // the top strip covers x from 0 to 414.
    struct Edge {
        const char* name;
        RECT line;
        std::uint32_t colour;
    } const edges[] = {
        {"top", {0, 0, w - 1, 1}, light},
        {"left", {0, 0, 1, h - 1}, light},
        {"bottom", {1, h - 1, w, h}, dark},
        {"right", {w - 1, 1, w, h}, dark},
        {"inside the bevel, top", {1, 1, w - 1, 2}, face},
        {"inside the bevel, right", {w - 2, 1, w - 1, h - 1}, face},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        const size_t length = static_cast<size_t>((edge.line.right - edge.line.left) *
                                                  (edge.line.bottom - edge.line.top));
        // The strip's area equals its length in pixels, so equality means that no pixel of it has
        // another colour.
        EXPECT_EQ(e2e::CountColor(image, edge.colour, 0, edge.line), length);
    }

    // The caption's ink: the darkest pixels inside the bevel.
    const RECT inside{1, 1, w - 1, h - 1};
    // Starts inside out, so the first ink pixel sets all four edges. With no ink, left stays
    // greater than right and the assertion after the loop fails.
    RECT ink{w, h, 0, 0};
    for (int y = inside.top; y < inside.bottom; ++y) {
        for (int x = inside.left; x < inside.right; ++x) {
            const std::uint32_t p = image.At(x, y);
            // A pixel counts as ink when its channels sum to at most 384: black does, while a grey
            // of 192 (sum 576) is skipped. The bevel lies outside the scanned area, so its shadow
            // line can't be taken for ink.
            if (e2e::Image::Red(p) + e2e::Image::Green(p) + e2e::Image::Blue(p) > 3 * 128) continue;
            ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y),
                   std::max<LONG>(ink.right, x + 1), std::max<LONG>(ink.bottom, y + 1)};
        }
    }
    ASSERT_LT(ink.left, ink.right) << "no caption drawn in the panel";
    // Ink edges are exclusive on the right and bottom, so their mean is the true centre. In a
    // panel 416 wide it must lie between 205 and 211.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, w / 2.0, 3.0) << "caption not centred across";
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, h / 2.0, 3.0) << "caption not centred down";
    EXPECT_LT(ink.right - ink.left, w / 4) << "more than the word Panel1";

    // The form around the controls.
    const e2e::Image client = e2e::CaptureClient(window_);
    // The first area is the corner above and left of the panel, which starts at 8,8. The second
    // lies below the panel's end at 313 and left of the button at 176, and reaches the client's
    // bottom edge.
    const RECT margins[] = {{0, 0, 8, 8}, {0, 320, 170, 368}};
    for (const RECT& margin : margins) {
        SCOPED_TRACE(Describe(margin));
        EXPECT_EQ(e2e::CountColor(client, face, 0, margin),
                  static_cast<size_t>((margin.right - margin.left) * (margin.bottom - margin.top)));
    }
}

TEST_F(MainWindow, ClosingExitsWithCodeZero) {
    e2e::RequestClose(window_);
    const auto code = app_.WaitForExit(kExitTimeoutMs);
    ASSERT_TRUE(code.has_value()) << "still running after WM_CLOSE";
    EXPECT_EQ(*code, 0u);
}

// Checks only the first dialog, which is still unanswered when the test ends.
TEST_F(MainWindow, TheButtonAsksForTheVideoFirst) {
    const HWND button = Button();
    ASSERT_NE(button, nullptr);
    e2e::PressButton(button);
    const HWND dialog = e2e::WaitForFileDialog(app_.Id(), L"Выберите видео файл", kStartTimeoutMs);
    ASSERT_NE(dialog, nullptr) << "no file dialog titled for the video";
    EXPECT_TRUE(e2e::FileNameText(dialog).empty()) << "nothing confirmed yet";
}

struct ShowRow {
    const char* name;
    WORD showCommand;
    bool maximised;
    bool minimised;
};
void PrintTo(const ShowRow& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds just the parameter access. TestWithParam would bring in a second
// ::testing::Test base beside the one from MainWindow.
class MainWindowShown : public MainWindow, public ::testing::WithParamInterface<ShowRow> {
  protected:
    void SetUp() override {
        // Must come first, since the base SetUp starts the process with the stored command.
        Launch(GetParam().showCommand);
        MainWindow::SetUp();
    }
};

TEST_P(MainWindowShown, FollowsTheStartUpShowCommand) {
    const ShowRow& row = GetParam();
    // The window can be found before it has reached its final state, so the maximised state is
    // polled for up to two seconds. The minimised state is then read once.
    EXPECT_TRUE(
        e2e::WaitFor([&] { return IsZoomed(window_) == (row.maximised ? TRUE : FALSE); }, 2000));
    EXPECT_EQ(IsIconic(window_) != FALSE, row.minimised);
}

// The lambda turns each row's name into the test name's suffix, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ShowCommands, MainWindowShown,
                         ::testing::Values(ShowRow{"normal", SW_SHOWNORMAL, false, false},
                                           ShowRow{"maximised", SW_SHOWMAXIMIZED, true, false},
                                           ShowRow{"minimised", SW_SHOWMINNOACTIVE, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
