// The file-open dialog component: one title set before each showing, and the file
// name it keeps between showings: each showing starts with the last confirmed path
// in its file-name box, a confirmation replaces it, a cancellation leaves it.
#pragma once

#include <string>

#include <windows.h>
#include <commdlg.h>

namespace ui {

class OpenDialog {
  public:
    // The dialog's options: read-only box hidden, resizable, nothing else; in
    // particular no check that the chosen file or its folder exists.
    static constexpr DWORD kOptions = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    // Longest path the file-name box takes back.
    static constexpr DWORD kMaxPath = 32768;

    using ShowFunction = BOOL(WINAPI*)(OPENFILENAMEW*);

    std::wstring Title;
    std::wstring FileName;

    // Modal over `owner`; true when the user confirmed a file.
    bool Execute(HWND owner);

    // Replaces the system's dialog (tests); null restores it.
    static void SetShowFunction(ShowFunction show);
};

}  // namespace ui
