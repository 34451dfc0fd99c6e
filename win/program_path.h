// Where the running program is: its full path and its folder.
#pragma once

#include <string>

#include <windows.h>

namespace win {

// The running program's full path, however long.
inline std::wstring ProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// The running program's folder, with a trailing backslash.
inline std::wstring ProgramFolder() {
    std::wstring path = ProgramPath();
    path.resize(path.find_last_of(L"\\/") + 1);
    return path;
}

}  // namespace win
