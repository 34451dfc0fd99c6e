#pragma once

// Drives the real program from another process under Wine: starts it, finds its
// windows, presses its button, fills its file dialogs, reads its message boxes and
// reads the screen's pixels. Every wait polls with a bound; nothing sleeps blindly.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/unique_handle.h"

namespace e2e {

// ---- paths and strings ----------------------------------------------------------

// A Unix path as the Windows program sees it ("/a/b" -> "Z:\a\b"). Relative paths
// and paths that are already Windows paths are converted by backslashes only.
std::wstring WindowsPath(std::string_view unixPath);

// ---- waiting ----------------------------------------------------------------------

// Polls `predicate` every `pollMs` until it holds or `timeoutMs` has passed; the
// result is the predicate's last answer, so a late success still counts.
bool WaitFor(const std::function<bool()>& predicate, DWORD timeoutMs, DWORD pollMs = 10);

// ---- the program's process -------------------------------------------------------

class AppProcess {
  public:
    AppProcess() = default;
    ~AppProcess();  // terminates the process if it is still running
    AppProcess(AppProcess&& other) noexcept;
    AppProcess& operator=(AppProcess&& other) noexcept;
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    // CreateProcessW with the start-up show command `showCommand` (STARTF_USESHOWWINDOW);
    // `workDir` empty keeps the caller's folder. `arguments` follow the quoted program path.
    // `startPosition` asks that the first window made at the default position opens
    // there (STARTF_USEPOSITION), as a shortcut's or launcher's stored position does.
    bool Launch(const std::wstring& exe, const std::wstring& workDir = {},
                WORD showCommand = SW_SHOWNORMAL, const std::wstring& arguments = {},
                std::optional<POINT> startPosition = {});

    DWORD Id() const { return id_; }
    HANDLE Handle() const { return process_.get(); }
    bool Running() const;

    // The process's visible top-level window with that caption (class ignored).
    HWND WaitForMainWindow(DWORD timeoutMs, std::wstring_view caption = L"Form1") const;
    // The exit code, or nothing if the process still runs after `timeoutMs`.
    std::optional<DWORD> WaitForExit(DWORD timeoutMs) const;
    void Terminate();

  private:
    win::UniqueHandle process_;
    DWORD id_ = 0;
};

// ---- windows ------------------------------------------------------------------------

std::wstring ClassName(HWND window);
// WM_GETTEXT through SendMessageTimeout, so a hung target does not hang the test.
std::wstring WindowText(HWND window);
int ControlId(HWND window);
bool IsShown(HWND window);  // exists and is visible

// Top-level windows of a process, in Z order (visibleOnly: only the visible ones).
std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly = true);
// Direct children of `parent`, in Z order.
std::vector<HWND> ChildWindows(HWND parent);
// Empty `className` or `caption` matches any.
HWND FindTopLevel(DWORD processId, std::wstring_view className, std::wstring_view caption,
                  bool visibleOnly = true);
HWND FindChild(HWND parent, std::wstring_view className, std::wstring_view caption);
HWND WaitForTopLevel(DWORD processId, std::wstring_view className, std::wstring_view caption,
                     DWORD timeoutMs, bool visibleOnly = true);
HWND WaitForChild(HWND parent, std::wstring_view className, std::wstring_view caption,
                  DWORD timeoutMs);
bool WaitForGone(HWND window, DWORD timeoutMs);  // destroyed or hidden

RECT WindowRectOnScreen(HWND window);
RECT ClientRectOnScreen(HWND window);
SIZE ClientSize(HWND window);
// A child's window rectangle in its parent's client coordinates.
RECT RectInParent(HWND child);

// Changes the outer size of a top-level window (SetWindowPos, no move, no activation).
bool ResizeWindow(HWND window, int width, int height);
// Asks the window to close, as the close box does (WM_CLOSE posted).
void RequestClose(HWND window);

// Clicks a button by posting BM_CLICK: the click handler may open modal dialogs,
// so the driver must not wait for it to return.
void PressButton(HWND button);

// ---- file-open dialogs -------------------------------------------------------------

// The process's visible dialog (#32770) with that caption.
HWND WaitForFileDialog(DWORD processId, std::wstring_view title, DWORD timeoutMs);
// The file-name box (control 0x47C: ComboBoxEx32 -> ComboBox -> Edit).
HWND FileNameEdit(HWND dialog);
std::wstring FileNameText(HWND dialog);
// Types `path` into the file-name box and presses OK; true once the dialog is gone.
bool AcceptFileDialog(HWND dialog, const std::wstring& path, DWORD timeoutMs = 5000);
// Presses Cancel; true once the dialog is gone.
bool CancelFileDialog(HWND dialog, DWORD timeoutMs = 5000);

// ---- message boxes ----------------------------------------------------------------

struct MessageBoxInfo {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;     // the text static (id 0xFFFF)
    bool hasIcon = false;  // the icon static (id 0x14) exists and is visible
    int buttonCount = 0;   // visible push buttons
};

// The process's visible message box (#32770 with a 0xFFFF static), if one appears.
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD processId, DWORD timeoutMs);
// Presses the box's OK (or its only) button; true once it is gone.
bool DismissMessageBox(HWND box, DWORD timeoutMs = 5000);

// ---- the screen's pixels -----------------------------------------------------------

// 32-bit pixels, top-down rows, each 0xAARRGGBB (bytes B, G, R, A in memory).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return pixels.empty(); }
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    static int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
    static int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
    static int Blue(std::uint32_t p) { return p & 0xFF; }
    static std::uint32_t FromColorRef(COLORREF c);  // alpha 0xFF
};

// BitBlt from the screen DC (GetDC(nullptr)): under Wine a window's own DC and
// PrintWindow do not give another process's pixels, the screen does.
Image CaptureScreen(const RECT& screenRect);
Image CaptureClient(HWND window);
Image CaptureWindow(HWND window);  // the whole window, frame included
Image Crop(const Image& image, const RECT& rect);

// Luminance (0.299 R + 0.587 G + 0.114 B) of a region; an empty rect means the whole image.
struct RegionStats {
    double mean = 0;
    double variance = 0;
    size_t pixelCount = 0;
};
RegionStats Measure(const Image& image, const RECT& rect = {});
// Pixels of the same position whose channels differ by more than `tolerance`
// (images of different sizes: every pixel of the larger counts as different).
size_t CountDifferent(const Image& a, const Image& b, int tolerance = 0);
// Pixels in `rect` (empty: the whole image) within `tolerance` of `color` on each channel.
size_t CountColor(const Image& image, std::uint32_t color, int tolerance = 0,
                  const RECT& rect = {});
// Pixels in `rect` for which `predicate` holds.
size_t CountIf(const Image& image, const std::function<bool(std::uint32_t)>& predicate,
               const RECT& rect = {});

// Writes a PNG through WIC; false on any failure.
bool SavePng(const Image& image, const std::wstring& path);

// ---- the process's resources ------------------------------------------------------

// Module file names (lower case, no folder) loaded in a process (Toolhelp snapshot).
std::vector<std::wstring> LoadedModules(DWORD processId);
bool HasModule(DWORD processId, std::wstring_view moduleName);
// Under Wine another process's private bytes read 0; its pagefile usage does not.
size_t PagefileBytes(HANDLE process);
// Handles the process holds, counted in the system handle table (GetProcessHandleCount
// reads 0 for another process under Wine).
size_t HandleCount(DWORD processId);

}  // namespace e2e
