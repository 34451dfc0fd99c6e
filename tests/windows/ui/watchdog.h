// Ends the test process with a message when a test hangs (a modal dialog nobody
// closes, a call that never returns), so the run names the test instead of waiting
// for ctest's timeout.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace test {

class Watchdog {
  public:
    explicit Watchdog(std::string what, DWORD timeoutMs = 60000)
        : what_(std::move(what)),
          timeoutMs_(timeoutMs),
          done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        thread_ = ::CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        ::SetEvent(done_);
        ::WaitForSingleObject(thread_, INFINITE);
        ::CloseHandle(thread_);
        ::CloseHandle(done_);
    }

  private:
    static DWORD WINAPI Watch(void* self) {
        auto* dog = static_cast<Watchdog*>(self);
        if (::WaitForSingleObject(dog->done_, dog->timeoutMs_) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "hung: %s\n", dog->what_.c_str());
            std::fflush(stderr);
            ::ExitProcess(3);
        }
        return 0;
    }
    std::string what_;
    DWORD timeoutMs_;
    HANDLE done_;
    HANDLE thread_ = nullptr;
};

}  // namespace test
