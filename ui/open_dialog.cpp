#include "ui/open_dialog.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

// The common dialogs library is loaded on first use, not at start-up: it brings in
// the shell and its libraries, which cost start-up time the window does not need.
BOOL WINAPI SystemShow(OPENFILENAMEW* ofn) {
    static const auto show = [] {
        const HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
        const FARPROC address = library ? ::GetProcAddress(library, "GetOpenFileNameW") : nullptr;
        return reinterpret_cast<OpenDialog::ShowFunction>(reinterpret_cast<void (*)()>(address));
    }();
    return show ? show(ofn) : FALSE;
}

OpenDialog::ShowFunction showFunction = SystemShow;

}  // namespace

void OpenDialog::SetShowFunction(ShowFunction show) { showFunction = show ? show : SystemShow; }

bool OpenDialog::Execute(HWND owner) {
    std::vector<wchar_t> file(kMaxPath, L'\0');
    const size_t carried = std::min<size_t>(FileName.size(), kMaxPath - 1);
    std::copy_n(FileName.begin(), carried, file.begin());

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kMaxPath;
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.Flags = kOptions;
    if (!showFunction(&ofn)) return false;

    FileName.assign(file.data());
    return true;
}

}  // namespace ui
