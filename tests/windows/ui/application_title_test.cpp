/*
 * Checks how a window title is derived from a program's path: folder and drive are dropped, the
 * rest is cut at its first dot, and the characters after the first are folded to lower case.
 */
#include "ui/application_title.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationTitle, FileNameCutAtTheFirstDotRestFoldedToLowerCase) {
    struct Row {
        const char* name;
        std::wstring path;
        std::wstring title;
    };
    // For C:\apps\Sub.Player.v2.exe the name is Sub.Player.v2.exe and its first dot leaves Sub. In
    // .hidden.exe that dot comes first, so the title is empty.
    const Row rows[] = {
        {"the program", L"C:\\Program Files\\Subplayer\\Subplayer.exe", L"Subplayer"},
        {"upper case folded after the first", L"C:\\APPS\\SUBPLAYER.EXE", L"Subplayer"},
        {"first character kept as it is", L"C:\\apps\\subPlayer.exe", L"subplayer"},
        {"cut at the first dot", L"C:\\apps\\Sub.Player.v2.exe", L"Sub"},
        {"dots in folders do not count", L"C:\\my.apps\\x.y\\Player.exe", L"Player"},
        {"no folder", L"Player.exe", L"Player"},
        {"no extension", L"C:\\apps\\MyPlayer", L"Myplayer"},
        {"drive only", L"C:Player.exe", L"Player"},
        {"Cyrillic folded too", L"Z:\\ПЛЕЕР.exe", L"Плеер"},
        {"one character", L"C:\\A.exe", L"A"},
        {"leading dot leaves nothing", L"C:\\apps\\.hidden.exe", L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ui::ApplicationTitle(row.path), row.title);
    }
}

}  // namespace
