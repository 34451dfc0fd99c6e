// Ends the test process with a message when a test hangs (a modal dialog nobody
// closes, a DirectShow call that never returns), so the run names the test instead
// of waiting for ctest's timeout.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>

#include "win/unique_handle.h"

namespace test {

class Watchdog {
  public:
    explicit Watchdog(std::string what, DWORD timeoutMs = 60000)
        : what_(std::move(what)),
          timeoutMs_(timeoutMs),
          done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          running_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          thread_(::CreateThread(nullptr, 0, &Watchdog::Watch, this, 0, nullptr)) {
        // A new thread first runs the libraries' thread start-up under the loader
        // lock: one still waiting there when the test hangs holding that lock would
        // never fire. The test starts once the watchdog runs.
        ::WaitForSingleObject(running_.get(), 10000);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        ::SetEvent(done_.get());
        ::WaitForSingleObject(thread_.get(), INFINITE);
    }

  private:
    static DWORD WINAPI Watch(void* self) {
        auto* dog = static_cast<Watchdog*>(self);
        ::SetEvent(dog->running_.get());
        if (::WaitForSingleObject(dog->done_.get(), dog->timeoutMs_) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "hung for %lu s: %s\n", dog->timeoutMs_ / 1000,
                         dog->what_.c_str());
            std::fflush(stderr);
            // Not ExitProcess: a thread stuck inside the system may hold what it needs.
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
        return 0;
    }
    std::string what_;
    DWORD timeoutMs_;
    win::UniqueHandle done_;
    win::UniqueHandle running_;
    win::UniqueHandle thread_;
};

}  // namespace test
