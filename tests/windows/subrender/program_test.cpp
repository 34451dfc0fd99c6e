// The subrender program itself: what its user sees on success and on failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"
#include "win/unique_handle.h"

namespace {

// What one run of the program left behind. When it could not be run, exitCode is all ones, which
// matches no code the tests expect, and errors holds the reason.
struct Outcome {
    DWORD exitCode = 0;
    std::string errors;  // its standard error
};

// Turns a build path into one CreateProcessW takes. Under Wine drive Z: is the Unix root, so
// "/build/a.exe" becomes "Z:\\build\\a.exe". Each char is widened on its own, which is right for
// ASCII paths only.
std::wstring WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    return wide;
}

// Runs the program to its end and collects what it prints. Standard output shares the pipe with
// standard error, so text on either one ends up in errors.
Outcome RunSubrender(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readPipe = nullptr, writePipe = nullptr;
    Outcome outcome;
    if (!CreatePipe(&readPipe, &writePipe, &inherit, 0)) return {~0ul, "no pipe"};
    const win::UniqueHandle readEnd(readPipe);
    win::UniqueHandle writeEnd(writePipe);
    // The child should inherit the write end alone; both ends were created inheritable.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = writeEnd.get();
    startup.hStdOutput = writeEnd.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // CreateProcessW may write into its command line, so it needs a mutable buffer. The quotes
    // keep a program path with spaces in one piece.
    std::wstring command = L"\"" + WindowsPath(SUBRENDER_EXE) + L"\" " + arguments;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // Has to come before the reading: ReadFile reports the end of the pipe only once every write
    // handle is closed, and with this one open the loop would wait for ever.
    writeEnd.reset();
    if (!started) return {~0ul, "did not start"};
    const win::UniqueHandle child(process.hProcess);
    const win::UniqueHandle thread(process.hThread);
    char buffer[512];
    DWORD got = 0;
    // Read before waiting for the exit, as a child that fills the pipe blocks until someone
    // empties it.
    while (ReadFile(readEnd.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        outcome.errors.append(buffer, got);
    WaitForSingleObject(child.get(), 60000);
    GetExitCodeProcess(child.get(), &outcome.exitCode);
    return outcome;
}

// Counts line ends, so a last line without one is not counted.
std::size_t Lines(const std::string& text) {
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

TEST(SubrenderProgram, UnreadableFileGivesOneLineAndExitCodeOne) {
    ScratchFolder folder;
    const std::wstring out = folder.Path(L"frame.bmp");
    const Outcome outcome = RunSubrender(L"\"" + folder.Path(L"missing.ass") +
                                         L"\" --at 0 --size 64x36 --out \"" + out + L"\"");
    EXPECT_EQ(outcome.exitCode, 1u);
    EXPECT_EQ(Lines(outcome.errors), 1u) << outcome.errors;
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(outcome.errors.rfind("subrender: ", 0), 0u) << outcome.errors;
    EXPECT_NE(outcome.errors.find("missing.ass"), std::string::npos) << outcome.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(SubrenderProgram, BadArgumentsGiveTheUsageAndExitCodeTwo) {
    const Outcome outcome = RunSubrender(L"--at 0");
    EXPECT_EQ(outcome.exitCode, 2u);
    EXPECT_NE(outcome.errors.find("usage: subrender FILE"), std::string::npos) << outcome.errors;
}

TEST(SubrenderProgram, WritesTheFrameInTheFormatTheNameAsks) {
    ScratchFolder folder;
    const std::wstring script =
        folder.Write(L"cue.srt", "1\r\n00:00:00,000 --> 00:00:05,000\r\nHello\r\n");
    for (const wchar_t* name : {L"frame.bmp", L"frame.png"}) {
        SCOPED_TRACE(std::filesystem::path(name).string());
        const std::wstring out = folder.Path(name);
        const Outcome outcome = RunSubrender(L"\"" + script +
                                             L"\" --at 1000 --size 320x180 --background "
                                             L"336699 --out \"" +
                                             out + L"\"");
        EXPECT_EQ(outcome.exitCode, 0u) << outcome.errors;
        // Success has to be silent on both output streams, as they share the pipe.
        EXPECT_TRUE(outcome.errors.empty()) << outcome.errors;
        ASSERT_TRUE(std::filesystem::exists(out));
        std::ifstream in(std::filesystem::path(out), std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        const bool png = std::wstring_view(name).ends_with(L".png");
        // The name's ending decides how much is compared: four bytes of the PNG signature, or the
        // two letters of a BMP.
        EXPECT_EQ(std::string(magic, png ? 4 : 2),
                  png ? std::string("\x89PNG") : std::string("BM"));
    }
}

}  // namespace
