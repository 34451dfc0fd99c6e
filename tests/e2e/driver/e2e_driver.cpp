/*
 * Operates another process's windows from outside, finding them by process id, class, caption and
 * control id. AppProcess starts the program and keeps its handle and id; the id feeds the lookups,
 * which list windows and filter them, and WaitFor repeats a lookup until it matches or time runs
 * out. Text is read and written with SendMessageTimeoutW, while clicks and close requests are
 * posted, so a target sitting in a modal loop does not block the caller. The dialog helpers
 * combine these: find a control by id, act on it, then poll until the dialog has gone.
 */
#include "e2e_driver.h"

#include "win/text.h"

#include <algorithm>
#include <utility>

namespace e2e {

namespace {

// Bounds one message, not a whole call: WindowText sends two, so it can take about 4000 ms on a
// slow target, and that comes on top of the timeout given to a surrounding WaitFor.
constexpr UINT kMessageTimeoutMs = 2000;
constexpr int kFileNameBoxId = 0x47C;
constexpr int kMessageTextId = 0xFFFF;
// The icon static of a message box: 0x14 on Windows; 0x440 in Wine, which keeps it
// (empty) in a box without an icon.
constexpr int kMessageIconIds[] = {0x14, 0x440};

// The comparison is exact and case-sensitive. Since empty means "any", a window whose caption
// really is empty cannot be asked for by caption.
bool Matches(std::wstring_view wanted, const std::wstring& actual) {
    return wanted.empty() || wanted == actual;
}

// Wine answers "Z:\..." for any Unix path through this kernel32 export; on Windows it
// does not exist and the paths given are Windows paths already.
using DosFileNameFn = WCHAR*(CDECL*)(const char*);

DosFileNameFn WineDosFileName() {
    // Looked up once; a null result on Windows is cached too. Kernel32 is loaded in every Win32
    // process, so the module handle needs no LoadLibrary and no release.
    static const auto fn = reinterpret_cast<DosFileNameFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    return fn;
}

// Depth-first in Z order: a child is tested before its own descendants, and those before its next
// sibling. The parent itself is not tested.
HWND FindDescendant(HWND parent, std::wstring_view className) {
    for (HWND child : ChildWindows(parent)) {
        if (ClassName(child) == className) return child;
        if (HWND found = FindDescendant(child, className)) return found;
    }
    return nullptr;
}

bool IsFileDialog(HWND dialog) { return GetDlgItem(dialog, kFileNameBoxId) != nullptr; }

// #32770 is the class of standard dialogs in general, so the class alone proves nothing; the text
// static must be there and the file-name box must not.
bool IsMessageBox(HWND dialog) {
    return ClassName(dialog) == L"#32770" && GetDlgItem(dialog, kMessageTextId) != nullptr &&
           !IsFileDialog(dialog);
}

// PressButton only posts the click, so its return says nothing about success; the dialog's
// disappearance is the evidence. A missing button fails at once instead of using up the timeout.
bool ClickAndWaitGone(HWND dialog, HWND button, DWORD timeoutMs) {
    if (!button) return false;
    PressButton(button);
    return WaitForGone(dialog, timeoutMs);
}

}  // namespace

// ---- paths and strings ----------------------------------------------------------

std::wstring WindowsPath(std::string_view unixPath) {
    // Taken for empty, relative and Windows paths: "C:/a/b" becomes "C:\a\b" and "a/b" becomes
    // "a\b", with no drive added.
    if (unixPath.empty() || unixPath.front() != '/') {
        std::wstring path = win::ToWide(unixPath);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return path;
    }
    if (const DosFileNameFn fn = WineDosFileName()) {
        // A string_view need not end in a null character, but the export takes a C string.
        const std::string terminated(unixPath);
        if (WCHAR* dos = fn(terminated.c_str())) {
            std::wstring path(dos);
            // The export's result lies on the process heap and is the caller's to free, hence the
            // copy into path first.
            HeapFree(GetProcessHeap(), 0, dos);
            return path;
        }
    }
    // Reached when the export is absent or returns null. It assumes that Z: is mapped to the Unix
    // root, which is Wine's default.
    std::wstring path = L"Z:" + win::ToWide(unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

// ---- waiting ----------------------------------------------------------------------

bool WaitFor(const std::function<bool()>& predicate, DWORD timeoutMs, DWORD pollMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (predicate()) return true;
        // The predicate is asked before the clock is read, so it runs even with a timeout of 0,
        // and once more after the deadline. With 25 ms and a 10 ms poll the checks fall at about
        // 0, 10, 20 and 30 ms, the last followed at once by the final one. The predicate's own
        // running time can stretch the wait further.
        if (GetTickCount64() >= deadline) return predicate();
        Sleep(pollMs);
    }
}

// ---- the program's process -------------------------------------------------------

AppProcess::~AppProcess() { Terminate(); }

// A plain move would leave the number in place, so id_ is exchanged for 0 and the source no longer
// names a process it does not hold.
AppProcess::AppProcess(AppProcess&& other) noexcept
    : process_(std::move(other.process_)), id_(std::exchange(other.id_, 0)) {}

AppProcess& AppProcess::operator=(AppProcess&& other) noexcept {
    // Without this test a self-move would terminate the very process it is meant to keep.
    // Otherwise the process held so far must end before its handle is replaced, or it would run on
    // with no owner.
    if (this != &other) {
        Terminate();
        process_ = std::move(other.process_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

bool AppProcess::Launch(const std::wstring& exe, const std::wstring& workDir, WORD showCommand,
                        const std::wstring& arguments, std::optional<POINT> startPosition) {
    // An object holds one process at a time: launching again ends the earlier one, even if the new
    // start then fails.
    Terminate();
    // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
    // into the command line, so it gets the string's own mutable buffer.
    std::wstring commandLine = L"\"" + exe + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showCommand;
    if (startPosition) {
        // Positions may be negative, as on a monitor left of the primary one; the cast keeps the
        // bits, so -100 is passed as 0xFFFFFF9C.
        startup.dwFlags |= STARTF_USEPOSITION;
        startup.dwX = static_cast<DWORD>(startPosition->x);
        startup.dwY = static_cast<DWORD>(startPosition->y);
    }
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        workDir.empty() ? nullptr : workDir.c_str(), &startup, &info)) {
        return false;
    }
    // Both returned handles belong to the caller. The thread handle is not used and is closed
    // here; the process handle passes to process_.
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

bool AppProcess::Running() const {
    // A zero wait only asks whether the handle is signalled. Comparing the exit code with
    // STILL_ACTIVE (259) instead would mistake a program that exits with 259 for a running one.
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

HWND AppProcess::WaitForMainWindow(DWORD timeoutMs, std::wstring_view caption) const {
    return WaitForTopLevel(id_, {}, caption, timeoutMs);
}

std::optional<DWORD> AppProcess::WaitForExit(DWORD timeoutMs) const {
    // The exit code counts only once the wait has succeeded, because GetExitCodeProcess reports
    // 259 for a process that still runs.
    if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return {};
    DWORD code = 0;
    if (!GetExitCodeProcess(process_.get(), &code)) return {};
    return code;
}

void AppProcess::Terminate() {
    if (!process_) return;
    if (Running()) {
        TerminateProcess(process_.get(), 1);
        // TerminateProcess only starts the termination, so the handle is kept for up to 5 s to
        // wait for its end. A process that has already exited skips this and just has its handle
        // released.
        WaitForSingleObject(process_.get(), 5000);
    }
    process_.reset();
    id_ = 0;
}

// ---- windows ------------------------------------------------------------------------

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    const int n = GetClassNameW(window, name, 256);
    // A failed call gives 0 and so an empty name, which matches no non-empty class.
    return std::wstring(name, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                             &length)) {
        return {};
    }
    // WM_GETTEXT counts the terminator in the buffer size: a 5-character caption needs 6.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &copied)) {
        return {};
    }
    // The text may change between the two messages, and the reported length may exceed the real
    // one. The smaller count wins, which also drops the terminator: length 12 with 5 copied gives
    // 5 characters.
    text.resize(std::min<size_t>(copied, length));
    return text;
}

int ControlId(HWND window) { return GetDlgCtrlID(window); }

bool IsShown(HWND window) { return IsWindow(window) && IsWindowVisible(window); }

std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly) {
    struct Search {
        DWORD processId;
        bool visibleOnly;
        std::vector<HWND> found;
    } search{processId, visibleOnly, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            // EnumWindows takes a plain function pointer, so the lambda cannot capture; the search
            // state travels through the LPARAM and outlives the synchronous call.
            auto& s = *reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.processId && (!s.visibleOnly || IsWindowVisible(window))) {
                s.found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

HWND FindTopLevel(DWORD processId, std::wstring_view className, std::wstring_view caption,
                  bool visibleOnly) {
    for (HWND window : TopLevelWindows(processId, visibleOnly)) {
        // The class is tested first because reading a caption sends messages to the target and may
        // wait; windows of another class never cost that.
        if (Matches(className, ClassName(window)) && Matches(caption, WindowText(window))) {
            return window;
        }
    }
    return nullptr;
}

HWND FindChild(HWND parent, std::wstring_view className, std::wstring_view caption) {
    for (HWND child : ChildWindows(parent)) {
        if (Matches(className, ClassName(child)) && Matches(caption, WindowText(child))) {
            return child;
        }
    }
    return nullptr;
}

HWND WaitForTopLevel(DWORD processId, std::wstring_view className, std::wstring_view caption,
                     DWORD timeoutMs, bool visibleOnly) {
    HWND found = nullptr;
    // The assignment is also the answer: a non-null handle ends the wait, and after a timeout
    // found holds the null of the last attempt.
    WaitFor([&] { return (found = FindTopLevel(processId, className, caption, visibleOnly)); },
            timeoutMs);
    return found;
}

HWND WaitForChild(HWND parent, std::wstring_view className, std::wstring_view caption,
                  DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor([&] { return (found = FindChild(parent, className, caption)); }, timeoutMs);
    return found;
}

bool WaitForGone(HWND window, DWORD timeoutMs) {
    return WaitFor([&] { return !IsShown(window); }, timeoutMs);
}

RECT WindowRectOnScreen(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRectOnScreen(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    // The RECT is passed as two points, its top-left and bottom-right corners; a null target means
    // screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

SIZE ClientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT RectInParent(HWND child) {
    RECT rect = WindowRectOnScreen(child);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

bool ResizeWindow(HWND window, int width, int height) {
    return SetWindowPos(window, nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

void RequestClose(HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }

void PressButton(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

// ---- file-open dialogs -------------------------------------------------------------

HWND WaitForFileDialog(DWORD processId, std::wstring_view title, DWORD timeoutMs) {
    HWND found = nullptr;
    WaitFor(
        [&] {
            // A dialog window can exist before its controls do, so the caption is not enough:
            // polling goes on until the file-name box is there too, and its controls can then be
            // used.
            found = FindTopLevel(processId, L"#32770", title);
            return found && IsFileDialog(found);
        },
        timeoutMs);
    // After a timeout found may still hold a dialog with the right caption but no file-name box,
    // so it is tested again.
    return found && IsFileDialog(found) ? found : nullptr;
}

HWND FileNameEdit(HWND dialog) {
    HWND box = GetDlgItem(dialog, kFileNameBoxId);
    if (!box) return nullptr;
    if (ClassName(box) == L"Edit") return box;
    return FindDescendant(box, L"Edit");
}

std::wstring FileNameText(HWND dialog) {
    HWND edit = FileNameEdit(dialog);
    return edit ? WindowText(edit) : std::wstring{};
}

bool AcceptFileDialog(HWND dialog, const std::wstring& path, DWORD timeoutMs) {
    HWND edit = FileNameEdit(dialog);
    if (!edit) return false;
    DWORD_PTR ignored = 0;
    // Sent rather than posted: the system copies the string into the other process only for a sent
    // message, and the name has to be in place before OK is pressed.
    if (!SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                             SMTO_ABORTIFHUNG, kMessageTimeoutMs, &ignored)) {
        return false;
    }
    return ClickAndWaitGone(dialog, GetDlgItem(dialog, IDOK), timeoutMs);
}

bool CancelFileDialog(HWND dialog, DWORD timeoutMs) {
    return ClickAndWaitGone(dialog, GetDlgItem(dialog, IDCANCEL), timeoutMs);
}

// ---- message boxes ----------------------------------------------------------------

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD processId, DWORD timeoutMs) {
    HWND box = nullptr;
    const auto find = [&] {
        // Message boxes are recognised by their controls, so any caption will do; with several
        // open, the topmost is taken.
        for (HWND window : TopLevelWindows(processId)) {
            if (IsMessageBox(window)) {
                box = window;
                return true;
            }
        }
        return false;
    };
    if (!WaitFor(find, timeoutMs)) return {};

    MessageBoxInfo info;
    info.window = box;
    info.caption = WindowText(box);
    info.text = WindowText(GetDlgItem(box, kMessageTextId));
    for (int id : kMessageIconIds) {
        const HWND icon = GetDlgItem(box, id);
        DWORD_PTR shown = 0;
        if (icon && IsWindowVisible(icon) &&
            SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMs,
                                &shown)) {
            // A visible static is not enough, since Wine keeps an empty one; it must also return a
            // non-null icon handle. Either id may supply it.
            info.hasIcon = info.hasIcon || shown != 0;
        }
    }
    for (HWND child : ChildWindows(box)) {
        if (ClassName(child) == L"Button" && IsWindowVisible(child)) ++info.buttonCount;
    }
    return info;
}

bool DismissMessageBox(HWND box, DWORD timeoutMs) {
    HWND button = GetDlgItem(box, IDOK);
    // A box without an IDOK control, such as Yes/No, gets its first button in Z order pressed.
    if (!button) button = FindChild(box, L"Button", {});
    return ClickAndWaitGone(box, button, timeoutMs);
}

}  // namespace e2e
