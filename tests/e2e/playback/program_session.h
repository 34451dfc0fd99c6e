#pragma once

// The real program started for a playback test, and the user's way through an Open
// command: press the button, answer the video dialog, answer the subtitle dialog.

#include "e2e_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace e2e {

inline constexpr DWORD kProgramStartMs = 20000;
inline constexpr DWORD kDialogMs = 15000;
inline constexpr DWORD kExitMs = 15000;

inline constexpr wchar_t kVideoDialogTitle[] = L"Выберите видео файл";
inline constexpr wchar_t kSubtitleDialogTitle[] = L"Выберите файл субтитров";

inline const std::wstring& ProgramPath() {
    static const std::wstring path = WindowsPath(SUBPLAYER_EXE);
    return path;
}

// What the subtitle dialog showed when it opened.
struct OpenResult {
    bool videoDialogSeen = false;
    bool subtitleDialogSeen = false;
    std::wstring subtitleDialogFileName;
};

struct ProgramSession {
    AppProcess process;
    HWND window = nullptr;
    HWND button = nullptr;
    HWND panel = nullptr;

    // Starts the program and finds its window, button and panel; a failed step is a
    // fatal test failure in the caller (use ASSERT_NO_FATAL_FAILURE).
    void Start(const std::wstring& workDir = {}) {
        ASSERT_TRUE(process.Launch(ProgramPath(), workDir)) << "CreateProcess failed";
        window = process.WaitForMainWindow(kProgramStartMs);
        ASSERT_NE(window, nullptr) << "no main window";
        button = FindChild(window, L"Button", {});
        panel = FindChild(window, L"TPanel", {});
        ASSERT_NE(button, nullptr);
        ASSERT_NE(panel, nullptr);
    }

    // The Open command as a user runs it: both dialogs answered with these paths.
    OpenResult Open(const std::wstring& video, const std::wstring& subtitles) {
        OpenResult result;
        PressButton(button);
        const HWND videoDialog = WaitForFileDialog(process.Id(), kVideoDialogTitle, kDialogMs);
        result.videoDialogSeen = videoDialog != nullptr;
        if (!videoDialog || !AcceptFileDialog(videoDialog, video)) return result;
        const HWND subtitleDialog =
            WaitForFileDialog(process.Id(), kSubtitleDialogTitle, kDialogMs);
        result.subtitleDialogSeen = subtitleDialog != nullptr;
        if (!subtitleDialog) return result;
        result.subtitleDialogFileName = FileNameText(subtitleDialog);
        if (!AcceptFileDialog(subtitleDialog, subtitles)) result.subtitleDialogSeen = false;
        return result;
    }

    // The window the video renderer put into the panel, once it is shown.
    HWND WaitForVideoWindow(DWORD timeoutMs = 15000) const {
        HWND video = nullptr;
        WaitFor(
            [&] {
                for (HWND child : ChildWindows(panel)) {
                    if (IsShown(child)) return (video = child) != nullptr;
                }
                return false;
            },
            timeoutMs);
        return video;
    }
};

// The file name part of a Windows path.
inline std::wstring FileNamePart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace e2e
