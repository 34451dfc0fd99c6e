// What another program or an impatient user does while an Open command waits in one of
// its dialogs: the main window told to close, clicks queued at the button. The program
// neither crashes nor starts a second command inside the first.
#include <gtest/gtest.h>

#include "program_session.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPlayMs = 15000;
// How long the program is watched for a dialog or box it must not show.
constexpr DWORD kQuietMs = 2500;

std::wstring MediaPath(const char* name) {
    return e2e::WindowsPath(std::string(E2E_MEDIA_DIR) + "/" + name);
}
std::wstring SamplePath(const char* name) {
    return e2e::WindowsPath(std::string(SUBPLAYER_SAMPLES_DIR) + "/" + name);
}

// Every visible dialog (#32770) of the process: file dialogs and message boxes.
size_t VisibleDialogs(DWORD processId) {
    size_t count = 0;
    for (HWND window : e2e::TopLevelWindows(processId)) {
        if (e2e::ClassName(window) == L"#32770") ++count;
    }
    return count;
}

enum class Where { VideoDialog, SubtitleDialog, MessageBox };

struct CloseRow {
    const char* name;
    Where where;
};
void PrintTo(const CloseRow& row, std::ostream* out) { *out << row.name; }

class CloseDuringOpen : public ::testing::TestWithParam<CloseRow> {};

// WM_CLOSE posted to the main window as a task list or shutdown tool does, while the
// command is inside a dialog or its message box: the program ends with exit code 0.
// A dialog that stays up after the close is answered; the command then ends at once.
TEST_P(CloseDuringOpen, ExitsWithCodeZero) {
    const CloseRow& row = GetParam();
    e2e::ProgramSession app;
    ASSERT_NO_FATAL_FAILURE(app.Start());
    e2e::PressButton(app.button);
    HWND video = e2e::WaitForFileDialog(app.process.Id(), e2e::kVideoDialogTitle, e2e::kDialogMs);
    ASSERT_NE(video, nullptr);
    HWND open = video;
    if (row.where != Where::VideoDialog) {
        // A missing clip ends the command with the first stretch's message.
        const std::wstring clip = row.where == Where::MessageBox ? MediaPath("no-such-clip.mp4")
                                                                 : MediaPath("segments.mp4");
        ASSERT_TRUE(e2e::AcceptFileDialog(video, clip));
        open = e2e::WaitForFileDialog(app.process.Id(), e2e::kSubtitleDialogTitle, e2e::kDialogMs);
        ASSERT_NE(open, nullptr);
        if (row.where == Where::MessageBox) {
            ASSERT_TRUE(e2e::AcceptFileDialog(open, SamplePath("sample.srt")));
            const auto box = e2e::WaitForMessageBox(app.process.Id(), e2e::kDialogMs);
            ASSERT_TRUE(box.has_value()) << "no message box";
            open = box->window;
        }
    }
    e2e::RequestClose(app.window);
    std::optional<DWORD> code = app.process.WaitForExit(kQuietMs);
    if (!code && IsWindow(open)) {
        // Wine's dialogs and boxes stay up after the loop was told to quit; the user
        // answers them, as the real dialog would have been answered.
        if (row.where == Where::MessageBox)
            e2e::DismissMessageBox(open);
        else
            e2e::AcceptFileDialog(open, row.where == Where::VideoDialog ? MediaPath("segments.mp4")
                                                                        : SamplePath("sample.srt"));
        // No further dialog: the command ended with the window.
        EXPECT_FALSE(e2e::WaitFor([&] { return VisibleDialogs(app.process.Id()) > 0; }, 1000));
        code = app.process.WaitForExit(e2e::kExitMs);
    }
    ASSERT_TRUE(code.has_value()) << "still running after WM_CLOSE";
    EXPECT_EQ(*code, 0u) << std::hex << *code;
}

INSTANTIATE_TEST_SUITE_P(Open, CloseDuringOpen,
                         ::testing::Values(CloseRow{"in_the_video_dialog", Where::VideoDialog},
                                           CloseRow{"in_the_subtitle_dialog",
                                                    Where::SubtitleDialog},
                                           CloseRow{"in_the_message_box", Where::MessageBox}),
                         [](const auto& info) { return std::string(info.param.name); });

// Input queued at the button before the first dialog takes over, as posted messages.
struct ClickRow {
    const char* name;
    std::vector<UINT> messages;
};
void PrintTo(const ClickRow& row, std::ostream* out) { *out << row.name; }

class QueuedClicks : public ::testing::TestWithParam<ClickRow> {};

TEST_P(QueuedClicks, RunOneOpenThatPlays) {
    const ClickRow& row = GetParam();
    e2e::ProgramSession app;
    ASSERT_NO_FATAL_FAILURE(app.Start());
    const LPARAM inside = MAKELPARAM(10, 10);
    for (const UINT message : row.messages) {
        const WPARAM keys = message == WM_LBUTTONUP || message == BM_CLICK ? 0 : MK_LBUTTON;
        PostMessageW(app.button, message, keys, message == BM_CLICK ? 0 : inside);
    }
    const HWND video =
        e2e::WaitForFileDialog(app.process.Id(), e2e::kVideoDialogTitle, e2e::kDialogMs);
    ASSERT_NE(video, nullptr);
    // The queued clicks reach the button inside the dialog's loop: none opens another.
    EXPECT_FALSE(e2e::WaitFor([&] { return VisibleDialogs(app.process.Id()) > 1; }, kQuietMs))
        << VisibleDialogs(app.process.Id()) << " dialogs";
    ASSERT_TRUE(e2e::AcceptFileDialog(video, SamplePath("sample.mp4")));
    const HWND subtitles =
        e2e::WaitForFileDialog(app.process.Id(), e2e::kSubtitleDialogTitle, e2e::kDialogMs);
    ASSERT_NE(subtitles, nullptr);
    EXPECT_FALSE(e2e::WaitFor([&] { return VisibleDialogs(app.process.Id()) > 1; }, 500));
    ASSERT_TRUE(e2e::AcceptFileDialog(subtitles, SamplePath("sample.srt")));

    const HWND picture = app.WaitForVideoWindow(kPlayMs);
    ASSERT_NE(picture, nullptr) << "nothing plays";
    const e2e::Image first = e2e::CaptureClient(picture);
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return e2e::CountDifferent(first, e2e::CaptureClient(picture), 16) > 100; }, kPlayMs,
        100))
        << "the picture does not move";
    EXPECT_FALSE(e2e::WaitFor([&] { return VisibleDialogs(app.process.Id()) > 0; }, kQuietMs))
        << "a dialog or box came up after the command";

    e2e::RequestClose(app.window);
    const auto code = app.process.WaitForExit(e2e::kExitMs);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Button, QueuedClicks,
    ::testing::Values(ClickRow{"two_clicks", {BM_CLICK, BM_CLICK}},
                      ClickRow{"five_clicks", {BM_CLICK, BM_CLICK, BM_CLICK, BM_CLICK, BM_CLICK}},
                      ClickRow{"mouse_down_up_double_up",
                               {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
