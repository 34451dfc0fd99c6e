// Start-up benchmark: the time from CreateProcess to the main window shown, for the
// program and for two minimal Win32 window programs (a bare window; the same with one
// themed push button), measured alternately in one run.
//   startup_bench [runs] [program.exe [minimal.exe [minimal_button.exe]]]
// Prints the median of each and the ratios; exits non-zero if a run failed.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win/program_path.h"
#include "win/unique_handle.h"

namespace {

// Passed through the LPARAM of EnumWindows: the process goes in, the window comes out, and found
// stays null when there is no match.
struct Search {
    DWORD process;
    HWND found;
};

HWND VisibleWindowOf(DWORD process) {
    Search search{process, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // Requiring no owner leaves out dialogs and other owned windows of the process.
            if (owner == s->process && ::IsWindowVisible(window) &&
                ::GetWindow(window, GW_OWNER) == nullptr) {
                // Sixteen characters hold "Form1" with room to spare; a longer caption is cut to
                // 15 and still fails the comparison. For another process's window the stored
                // caption is read without sending it a message, so a program busy starting does
                // not hold up the poll.
                wchar_t caption[16] = {};
                ::GetWindowTextW(window, caption, 16);
                if (std::wcscmp(caption, L"Form1") == 0) {
                    s->found = window;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Milliseconds from CreateProcess to the window shown; negative on failure.
double TimeToWindow(const std::wstring& program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Quoted so that a path with spaces stays one argument, and held in a non-const string because
    // CreateProcessW may write to the buffer.
    std::wstring commandLine = L"\"" + program + L"\"";
    // Keeps the trailing separator: C:\a\b.exe gives C:\a\, which becomes the child's current
    // directory.
    const std::wstring folder = program.substr(0, program.find_last_of(L"\\/") + 1);

    const auto start = std::chrono::steady_clock::now();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &info)) {
        std::fwprintf(stderr, L"cannot start %ls (error %lu)\n", program.c_str(), ::GetLastError());
        return -1;
    }
    const win::UniqueHandle process(info.hProcess);
    const win::UniqueHandle thread(info.hThread);
    HWND window = nullptr;
    const auto deadline = start + std::chrono::seconds(30);
    // Polls about once a millisecond, so the result is only as fine as Sleep(1) allows. The loop
    // also ends after 30 s, or as soon as the process exits without having shown its window.
    while (!(window = VisibleWindowOf(info.dwProcessId)) &&
           std::chrono::steady_clock::now() < deadline) {
        if (::WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) break;
        ::Sleep(1);
    }
    // Read before the window is closed, so shutdown is not counted.
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    DWORD exitCode = 1;
    // Waiting for the exit keeps this instance from running on into the next measurement. A
    // program that ignores WM_CLOSE for 30 s is terminated.
    if (window) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(info.hProcess, 30000) != WAIT_OBJECT_0) {
            ::TerminateProcess(info.hProcess, 1);
        }
        ::GetExitCodeProcess(info.hProcess, &exitCode);
    } else {
        ::TerminateProcess(info.hProcess, 1);
        std::fwprintf(stderr, L"no window from %ls\n", program.c_str());
    }
    if (!window) return -1;
    if (exitCode != 0) std::fwprintf(stderr, L"%ls exited with %lu\n", program.c_str(), exitCode);
    return ms;
}

// Takes a copy, so sorting leaves the caller's order alone. The vector must not be empty. Fifteen
// values give the one at index 7; four give the mean of indices 1 and 2.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Program {
    const wchar_t* name;
    std::wstring path;
    std::vector<double> times;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // _wtoi returns 0 for text that is not a number, and the lower limit turns that into one run,
    // so Median has at least one value.
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 15;
    const std::wstring folder = win::ProgramFolder();
    // The order is fixed: the ratios at the end take index 0 as the subject and 1 and 2 as the
    // yardsticks, and the command line replaces paths in the same order.
    std::vector<Program> programs = {
        {L"Subplayer.exe", folder + SUBPLAYER_EXE_FROM_BENCH, {}},
        {L"minimal_window.exe", folder + L"minimal_window.exe", {}},
        {L"minimal_button_window.exe", folder + L"minimal_button_window.exe", {}},
    };
    // argv[2] replaces the path of programs[0], and so on; arguments beyond the third path are
    // ignored. The printed names stay the same.
    for (int i = 2; i < argc && i - 2 < static_cast<int>(programs.size()); ++i) {
        programs[static_cast<size_t>(i - 2)].path = argv[i];
    }

    // One unmeasured start of each: the first start loads what every later one shares.
    for (const Program& program : programs) {
        if (TimeToWindow(program.path) < 0) return 1;
    }
    // Alternating, so a change in the machine's load touches every program alike.
    for (int i = 0; i < runs; ++i) {
        for (Program& program : programs) {
            const double ms = TimeToWindow(program.path);
            // One failed start ends the whole run before anything is printed, so the medians rest
            // on equal numbers of runs.
            if (ms < 0) return 1;
            program.times.push_back(ms);
        }
    }

    std::wprintf(L"start to window shown, median of %d runs each, alternating\n", runs);
    for (const Program& program : programs) {
        std::wprintf(L"  %-26ls %8.1f ms  (min %.1f, max %.1f)\n", program.name,
                     Median(program.times),
                     *std::min_element(program.times.begin(), program.times.end()),
                     *std::max_element(program.times.begin(), program.times.end()));
    }
    const double subject = Median(programs[0].times);
    std::wprintf(L"  ratio to minimal_window          %6.2f  (goal <= 1.20)\n",
                 subject / Median(programs[1].times));
    std::wprintf(L"  ratio to minimal_button_window   %6.2f  (the program's own share)\n",
                 subject / Median(programs[2].times));
    return 0;
}
