// Linked into every Windows test program: the process's first window call is made on
// the main thread, before any test starts a thread of its own.
//
// Under Wine that first call loads the display driver, and the load takes the loader
// lock. When a second thread makes it (a dialog watcher's EnumWindows, a renderer's
// window thread) while the main thread is inside a library's start-up that needs the
// driver as well (comctl32 as the file dialog brings it in), each waits for the other
// for good: the test hangs until its timeout, and a watchdog thread started meanwhile
// never gets past its own start-up to end it. Windows has no such lock; there this
// costs one window.
#include <windows.h>

namespace {

const bool displayDriverLoaded = [] {
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    if (window) ::DestroyWindow(window);
    return window != nullptr;
}();

}  // namespace
