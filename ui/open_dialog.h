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
    // The buffer the file-name box writes the chosen path into: a long path (up to
    // 32767 characters) fits. A system that still finds it too small says how much
    // it needs, and the dialog is shown once more with that room.
    static constexpr DWORD kMaxPath = 32768;

    using ShowFunction = BOOL(WINAPI*)(OPENFILENAMEW*);
    using ErrorFunction = DWORD(WINAPI*)();

    std::wstring Title;
    std::wstring FileName;

    // Modal over `owner`; true when the user confirmed a file, false when they
    // cancelled. A dialog that could not be shown or failed (CommDlgExtendedError
    // not 0) throws std::runtime_error with a message naming the code.
    bool Execute(HWND owner);

    // Replaces the system's dialog and its error query (tests); a null `show`
    // restores both.
    static void SetShowFunction(ShowFunction show, ErrorFunction error = nullptr);
};

}  // namespace ui
