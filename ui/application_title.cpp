/*
 * Strips the folder before looking for the dot, so "C:\\v1.2\\PLAYER.EXE" gives "Player" and not a
 * piece of the folder name.
 */
#include "ui/application_title.h"

#include <windows.h>

namespace ui {

std::wstring ApplicationTitle(std::wstring_view programPath) {
    const size_t folderEnd = programPath.find_last_of(L"\\/:");
    std::wstring title(folderEnd == std::wstring_view::npos ? programPath
                                                            : programPath.substr(folderEnd + 1));
    const size_t dot = title.find(L'.');
    if (dot != std::wstring::npos) title.resize(dot);
    // Also keeps size() - 1 from wrapping round on an empty title.
    if (title.size() > 1) {
        // The system's folding knows every script, not only ASCII.
        ::CharLowerBuffW(title.data() + 1, static_cast<DWORD>(title.size() - 1));
    }
    return title;
}

}  // namespace ui
