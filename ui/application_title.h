// The application's title, derived from the program file's name.
#pragma once

#include <string>
#include <string_view>

namespace ui {

// The file name without its folder, cut at its first ".", every character after the
// first folded to lower case: "C:\\Programs\\SUBPLAYER.EXE" gives "Subplayer".
std::wstring ApplicationTitle(std::wstring_view programPath);

}  // namespace ui
