#include "ui/open_dialog.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace {

OpenDialog::ShowFunction showFunction = ::GetOpenFileNameW;

}  // namespace

void OpenDialog::SetShowFunction(ShowFunction show) {
    showFunction = show ? show : ::GetOpenFileNameW;
}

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
