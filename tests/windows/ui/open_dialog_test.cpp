/*
 * Tests the open dialog component, first against fake show functions and then against the system's
 * own dialog. The fakes record what they were handed and answer from variables the test sets
 * beforehand, so a row sets the answer, calls Execute and compares the records. FailingShow plays
 * a list of errors first, and ScriptedError reports them to the component. The system tests type a
 * name into the real dialog through a DialogWatcher while Execute blocks.
 */
#include "ui/open_dialog.h"

#include <gtest/gtest.h>

#include <cderr.h>

#include <optional>
#include <stdexcept>

#include "support/dialog_watcher.h"
#include "support/watchdog.h"

namespace {

// What the system's dialog was handed, and what the fake user answers.
struct Showing {
    // The strings are copies, because the buffers behind the system's structure may change or go
    // after the call.
    std::wstring title;
    std::wstring initialFile;
    DWORD flags;
    bool noFilter, noInitialFolder, noDefaultExtension, noCustomFilter;
    HWND owner;
};
// The show function is a plain function pointer without room for a context, so the fakes and the
// tests share these variables.
std::vector<Showing> showings;
std::optional<std::wstring> answer;  // empty: cancel

BOOL WINAPI FakeShow(OPENFILENAMEW* ofn) {
    // The file buffer is recorded before the answer overwrites it; on entry it holds the name the
    // dialog would open with.
    showings.push_back({ofn->lpstrTitle ? ofn->lpstrTitle : L"", ofn->lpstrFile, ofn->Flags,
                        ofn->lpstrFilter == nullptr, ofn->lpstrInitialDir == nullptr,
                        ofn->lpstrDefExt == nullptr, ofn->lpstrCustomFilter == nullptr,
                        ofn->hwndOwner});
    if (!answer) return FALSE;
    // nMaxFile counts characters including the NUL, hence the + 1.
    if (answer->size() + 1 > ofn->nMaxFile) return FALSE;
    // std::wstring::copy adds no terminator, so the next line does.
    answer->copy(ofn->lpstrFile, answer->size());
    ofn->lpstrFile[answer->size()] = L'\0';
    return TRUE;
}

// A system dialog that fails: each showing reports the next scripted error; a
// too-small buffer gets the length it needed in its first two bytes, as comdlg32 does.
struct Failure {
    DWORD error;
    WORD needed;  // FNERR_BUFFERTOOSMALL: the path's length with its NUL
};
std::vector<Failure> failures;
std::vector<DWORD> bufferSizes;
DWORD lastError = 0;

// Once the script is used up the showing goes to FakeShow, so a retry after a scripted error can
// succeed.
BOOL WINAPI FailingShow(OPENFILENAMEW* ofn) {
    bufferSizes.push_back(ofn->nMaxFile);
    if (failures.empty()) return FakeShow(ofn);
    const Failure failure = failures.front();
    failures.erase(failures.begin());
    lastError = failure.error;
    // The length goes over the first wchar_t of the path buffer, which is as wide as a WORD.
    if (failure.error == FNERR_BUFFERTOOSMALL)
        *reinterpret_cast<WORD*>(ofn->lpstrFile) = failure.needed;
    return FALSE;
}
// Reading clears the error, so a later cancel reports 0 and is not taken for the previous failure.
DWORD WINAPI ScriptedError() {
    const DWORD error = lastError;
    lastError = 0;
    return error;
}

class OpenDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        showings.clear();
        ui::OpenDialog::SetShowFunction(FakeShow);
    }
    // The function is set for the class, not for one dialog, so a fake left in place would also
    // answer the system tests.
    void TearDown() override { ui::OpenDialog::SetShowFunction(nullptr); }
};

TEST_F(OpenDialogTest, EachShowingStartsWithTheLastConfirmedPath) {
    struct Row {
        const char* name;
        std::wstring title;
        std::optional<std::wstring> answer;
        std::wstring initialFile;  // in the box when the dialog opens
        bool confirmed;
        std::wstring fileName;  // the component's afterwards
    };
    // The rows depend on their order: the fileName of one is the initialFile of the next.
    const Row rows[] = {
        {"first showing starts empty", L"Выберите видео файл", L"Z:\\media\\clip.mp4", L"", true,
         L"Z:\\media\\clip.mp4"},
        {"next starts with the confirmed path", L"Выберите файл субтитров", L"Z:\\subs\\clip.srt",
         L"Z:\\media\\clip.mp4", true, L"Z:\\subs\\clip.srt"},
        {"cancel keeps the name", L"Выберите видео файл", std::nullopt, L"Z:\\subs\\clip.srt",
         false, L"Z:\\subs\\clip.srt"},
        {"after a cancel still the last confirmed", L"Выберите файл субтитров",
         L"Z:\\other\\новый.ass", L"Z:\\subs\\clip.srt", true, L"Z:\\other\\новый.ass"},
    };
    // One object for the whole table, since the carried-over path lives in it.
    ui::OpenDialog dialog;
    const HWND owner = ::GetDesktopWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        answer = row.answer;
        dialog.Title = row.title;
        EXPECT_EQ(dialog.Execute(owner), row.confirmed);
        ASSERT_FALSE(showings.empty());
        const Showing& shown = showings.back();
        EXPECT_EQ(shown.title, row.title);
        EXPECT_EQ(shown.initialFile, row.initialFile);
        EXPECT_EQ(shown.owner, owner);
        EXPECT_EQ(dialog.FileName, row.fileName);
        // Emptied so that the next row cannot pass on this row's record.
        showings.clear();
    }
}

TEST_F(OpenDialogTest, AsksForNoFilterFolderExtensionOrExistenceCheck) {
    ui::OpenDialog dialog;
    answer = std::nullopt;
    dialog.Execute(nullptr);
    ASSERT_EQ(showings.size(), 1u);
    const Showing& shown = showings[0];
    // Compared as a whole, so an added flag such as OFN_FILEMUSTEXIST fails the test as well.
    EXPECT_EQ(shown.flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER));
    EXPECT_TRUE(shown.noFilter);
    EXPECT_TRUE(shown.noCustomFilter);
    EXPECT_TRUE(shown.noInitialFolder);
    EXPECT_TRUE(shown.noDefaultExtension);
}

// A cancel returns false, while a failure throws, except that one too-small buffer is answered by
// a second showing with more room.
TEST_F(OpenDialogTest, FailuresAreToldApartFromACancel) {
    struct Row {
        const char* name;
        std::vector<Failure> failures;
        std::optional<std::wstring> answer;
        bool throws;
        bool confirmed;
        std::vector<DWORD> bufferSizes;
    };
    // The path has 3 + 40000 + 4 = 40007 characters, more than the first buffer of 32768. With its
    // NUL it needs 40008, which still fits a WORD, and the retry is expected to offer 40009.
    const std::wstring longPath = L"Z:\\" + std::wstring(40000, L'a') + L".mp4";
    const WORD longNeeded = static_cast<WORD>(longPath.size() + 1);
    // A needed length of 10 is below the 32768 already offered, so a retry could not help and one
    // showing is expected. The same error twice throws after the second showing, which keeps the
    // retry from looping.
    const Row rows[] = {
        {"cancel", {}, std::nullopt, false, false, {32768}},
        {"path too long: shown again with the room it asked for",
         {{FNERR_BUFFERTOOSMALL, longNeeded}},
         longPath,
         false,
         true,
         {32768, static_cast<DWORD>(longNeeded) + 1}},
        {"too small again after the retry",
         {{FNERR_BUFFERTOOSMALL, longNeeded}, {FNERR_BUFFERTOOSMALL, longNeeded}},
         longPath,
         true,
         false,
         {32768, static_cast<DWORD>(longNeeded) + 1}},
        {"too small without a larger size",
         {{FNERR_BUFFERTOOSMALL, 10}},
         L"x",
         true,
         false,
         {32768}},
        {"dialog cannot be created", {{CDERR_DIALOGFAILURE, 0}}, L"x", true, false, {32768}},
        {"no memory", {{CDERR_MEMALLOCFAILURE, 0}}, L"x", true, false, {32768}},
    };
    ui::OpenDialog::SetShowFunction(FailingShow, ScriptedError);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        failures = row.failures;
        bufferSizes.clear();
        answer = row.answer;
        // A new dialog for each row, so that a name confirmed in one cannot hide a change in the
        // next.
        ui::OpenDialog dialog;
        dialog.FileName = L"Z:\\before.mp4";
        if (row.throws) {
            try {
                dialog.Execute(nullptr);
                // Reached when Execute returns normally, which is wrong for these rows whatever it
                // returned.
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find("CommDlgExtendedError 0x"),
                          std::string::npos)
                    << error.what();
            }
        } else {
            EXPECT_EQ(dialog.Execute(nullptr), row.confirmed);
        }
        EXPECT_EQ(bufferSizes, row.bufferSizes);
        // A cancel and a failure both leave the earlier name. The answer is dereferenced for
        // confirmed rows, which have one.
        EXPECT_EQ(dialog.FileName, row.confirmed ? *row.answer : L"Z:\\before.mp4");
    }
}

// The system's dialog, answered by typing a name.
HWND FileNameEdit(HWND dialog) {
    const HWND box = ::GetDlgItem(dialog, 0x47C);
    // The edit field is either a direct child or sits inside a combo box, depending on the dialog.
    // Null means it was not found, which is normal while the dialog is still being built.
    HWND edit = ::FindWindowExW(box, nullptr, L"Edit", nullptr);
    if (!edit) {
        const HWND combo = ::FindWindowExW(box, nullptr, L"ComboBox", nullptr);
        edit = ::FindWindowExW(combo ? combo : box, nullptr, L"Edit", nullptr);
    }
    return edit;
}

struct Typed {
    bool foundBox = false;
    std::wstring boxAtStart;
};

void TypeAndConfirm(HWND dialog, const std::wstring& name, Typed& typed) {
    HWND edit = nullptr;
    // Waits up to 250 * 20 ms = 5 seconds for the field to appear.
    for (int i = 0; i < 250 && !(edit = FileNameEdit(dialog)); ++i) ::Sleep(20);
    if (!edit) {
        // Without an answer Execute would go on blocking; the cancel lets the test reach its check
        // of foundBox and fail there.
        test::PressButton(dialog, IDCANCEL);
        return;
    }
    typed.foundBox = true;
    // Read before the new name replaces it.
    typed.boxAtStart = test::TextOf(edit);
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    test::PressButton(dialog, IDOK);
}

// The system's path ends in a backslash, so callers append a name directly.
std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, buffer);
    return buffer;
}

TEST(OpenDialogSystem, ConfirmsATypedNameOfAFileThatDoesNotExist) {
    test::Watchdog watchdog("the system's open dialog");
    const std::wstring missing = TempFolder() + L"no-such-clip-4711.mkv";
    // The test means nothing if the file exists, so that is ruled out first.
    ASSERT_EQ(::GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    ui::OpenDialog dialog;
    dialog.Title = L"Выберите видео файл";
    Typed typed;
    test::DialogWatcher watcher(dialog.Title,
                                [&](HWND box) { TypeAndConfirm(box, missing, typed); });
    const bool confirmed = dialog.Execute(nullptr);
    // Join comes before `typed` is read, because the watcher's callback fills it.
    ASSERT_TRUE(watcher.Join().found) << "no dialog titled as set";
    ASSERT_TRUE(typed.foundBox);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog.FileName, missing);
    // A new component has no confirmed name, so the box starts empty.
    EXPECT_EQ(typed.boxAtStart, L"");

    // The next showing, under its own title, starts with that name.
    dialog.Title = L"Выберите файл субтитров";
    const std::wstring second = TempFolder() + L"no-such-subtitles-4711.srt";
    Typed again;
    test::DialogWatcher next(dialog.Title, [&](HWND box) { TypeAndConfirm(box, second, again); });
    EXPECT_TRUE(dialog.Execute(nullptr));
    ASSERT_TRUE(next.Join().found);
    ASSERT_TRUE(again.foundBox);
    // Wine shows only the file name of a carried-over path; Windows the whole path.
    EXPECT_NE(again.boxAtStart.find(L"no-such-clip-4711.mkv"), std::wstring::npos)
        << "box showed: " << testing::PrintToString(again.boxAtStart);
    // A prefilled name must be replaced by the typed one, not joined to it.
    EXPECT_EQ(dialog.FileName, second);
}

// A path past MAX_PATH typed into the system's dialog comes back whole. Wine's dialog
// itself crashes (a read of address -1 inside comdlg32) on typed paths from about 275
// characters on, with a buffer of 260 characters as with one of 32768: no buffer size
// the program passes avoids it, so only a length Wine survives is typed here.
TEST(OpenDialogSystem, ConfirmsATypedPathLongerThanMaxPath) {
    test::Watchdog watchdog("the system's open dialog with a long path");
    // Two characters more than MAX_PATH, which is 260.
    for (const size_t length : {262u}) {
        SCOPED_TRACE(length);
        std::wstring path = TempFolder();
        while (path.size() + 4 < length) path += L"folder-of-a-long-path\\";
        // The loop above stops at 258 characters or more; cutting to 262 - 4 = 258 and adding the
        // four of .mkv gives exactly 262, however long the temp folder's name is within that.
        path = path.substr(0, length - 4) + L".mkv";
        ui::OpenDialog dialog;
        dialog.Title = L"Выберите видео файл";
        Typed typed;
        test::DialogWatcher watcher(dialog.Title,
                                    [&](HWND box) { TypeAndConfirm(box, path, typed); });
        const bool confirmed = dialog.Execute(nullptr);
        ASSERT_TRUE(watcher.Join().found);
        EXPECT_TRUE(confirmed);
        // The whole path is compared, so a result cut at MAX_PATH would fail.
        EXPECT_EQ(dialog.FileName, path);
    }
}

}  // namespace
