// Finds a modal dialog of this process from another thread, reads it, and closes it.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/window_query.h"

namespace test {

// A copy of what a control showed while the dialog was open, so a test can check it after the
// dialog is gone.
struct Child {
    std::wstring className;
    std::wstring text;
    LONG_PTR style;
    int id;
    bool visible;
    bool showsIcon;  // an icon static with an icon set
};

// The defaults describe a dialog that never appeared: found stays false when the wait runs out.
struct SeenDialog {
    bool found = false;
    std::wstring caption;
    std::vector<Child> children;
    HWND owner = nullptr;
};

// The visible dialog (#32770) of this process whose caption is `caption`, or null.
inline HWND FindDialog(const std::wstring& caption) {
    // EnumWindows takes a plain function pointer, so the callback cannot capture; the caption and
    // the result travel through LPARAM.
    struct Search {
        const std::wstring* caption;
        HWND found;
    } search{&caption, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            // The process test comes first, so class and caption are read only from this process's
            // visible windows.
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                ClassOf(window) == L"#32770" && TextOf(window) == *s->caption) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// EnumChildWindows also descends into children of children, so nested controls appear in the same
// flat list.
inline std::vector<Child> ChildrenOf(HWND dialog) {
    std::vector<Child> children;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
            const std::wstring className = ClassOf(child);
            // The static's type is a number in the low style bits, not a flag, so it is masked out
            // and compared whole.
            const bool iconStatic = className == L"Static" && (style & SS_TYPEMASK) == SS_ICON;
            reinterpret_cast<std::vector<Child>*>(data)->push_back(
                {className, TextOf(child), style, ::GetDlgCtrlID(child),
                 ::IsWindowVisible(child) != FALSE,
                 iconStatic && ::SendMessageW(child, STM_GETICON, 0, 0) != 0});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// Waits up to `timeout` on its own thread for the dialog, records it, then runs
// `answer` on it (which must close it) and finally `after`.
class DialogWatcher {
  public:
    // Create the watcher before the call that opens the dialog, because a modal call blocks the
    // test's thread until the dialog closes.
    DialogWatcher(std::wstring caption, std::function<void(HWND)> answer,
                  std::function<void()> after = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30))
        : thread_([=, this] {
              const auto deadline = std::chrono::steady_clock::now() + timeout;
              HWND dialog = nullptr;
              // Looks before checking the time, so even a zero timeout gets one search.
              while (!(dialog = FindDialog(caption)) &&
                     std::chrono::steady_clock::now() < deadline) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              if (dialog) {
                  seen_.found = true;
                  seen_.caption = TextOf(dialog);
                  seen_.children = ChildrenOf(dialog);
                  seen_.owner = ::GetWindow(dialog, GW_OWNER);
                  // Runs after the recording, since closing the dialog destroys the controls.
                  answer(dialog);
              }
              // Runs even if no dialog was found.
              if (after) after();
          }) {}
    ~DialogWatcher() { Join(); }
    // Joining makes the watcher's writes to seen_ visible here without a lock. Later calls skip
    // the join and return the same record.
    const SeenDialog& Join() {
        if (thread_.joinable()) thread_.join();
        return seen_;
    }

  private:
    // Must stay declared before thread_: members are built in this order, and the thread writes
    // here as soon as it starts.
    SeenDialog seen_;
    std::thread thread_;
};

// Posts the message a real click would send and returns at once, so the watcher does not wait for
// the dialog's handler.
inline void PressButton(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

}  // namespace test
