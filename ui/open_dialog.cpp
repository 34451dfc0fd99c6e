#include "ui/open_dialog.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <cderr.h>

namespace ui {
namespace {

// The common dialogs library is loaded on first use, not at start-up: it brings in
// the shell and its libraries, which cost start-up time the window does not need.
HMODULE CommonDialogs() {
    static const HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
    return library;
}

BOOL WINAPI SystemShow(OPENFILENAMEW* ofn) {
    static const auto show = [] {
        const HMODULE library = CommonDialogs();
        const FARPROC address = library ? ::GetProcAddress(library, "GetOpenFileNameW") : nullptr;
        return reinterpret_cast<OpenDialog::ShowFunction>(reinterpret_cast<void (*)()>(address));
    }();
    if (show) return show(ofn);
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
}

DWORD WINAPI SystemError() {
    using ErrorFunction = DWORD(WINAPI*)();
    static const auto error = [] {
        const HMODULE library = CommonDialogs();
        const FARPROC address =
            library ? ::GetProcAddress(library, "CommDlgExtendedError") : nullptr;
        return reinterpret_cast<ErrorFunction>(reinterpret_cast<void (*)()>(address));
    }();
    // Without the library there is no dialog at all: that is a failure, not a cancel.
    return error ? error() : static_cast<DWORD>(CDERR_INITIALIZATION);
}

OpenDialog::ShowFunction showFunction = SystemShow;
OpenDialog::ErrorFunction errorFunction = SystemError;

std::string ErrorText(DWORD code) {
    char text[160];
    std::snprintf(text, sizeof(text),
                  "Не удалось показать окно выбора файла (CommDlgExtendedError 0x%04lX).",
                  static_cast<unsigned long>(code));
    return text;
}

}  // namespace

void OpenDialog::SetShowFunction(ShowFunction show, ErrorFunction error) {
    showFunction = show ? show : SystemShow;
    errorFunction = show ? error : SystemError;
}

bool OpenDialog::Execute(HWND owner) {
    DWORD size = kMaxPath;
    // A second showing only when the first said how much room the chosen path needs.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<wchar_t> file(size, L'\0');
        const size_t carried = std::min<size_t>(FileName.size(), size - 1);
        std::copy_n(FileName.begin(), carried, file.begin());

        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = size;
        ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
        ofn.Flags = kOptions;
        if (showFunction(&ofn)) {
            FileName.assign(file.data());
            return true;
        }
        const DWORD error = errorFunction ? errorFunction() : 0;
        if (error == 0) return false;  // the user cancelled
        // The first two bytes of the buffer hold the length the path needs.
        const DWORD needed = *reinterpret_cast<const WORD*>(file.data());
        if (error != FNERR_BUFFERTOOSMALL || needed <= size)
            throw std::runtime_error(ErrorText(error));
        size = needed + 1;
    }
    throw std::runtime_error(ErrorText(FNERR_BUFFERTOOSMALL));
}

}  // namespace ui
