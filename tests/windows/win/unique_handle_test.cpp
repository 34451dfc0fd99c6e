/*
 * Checks the owning handle wrappers, first with integers and a closer that records each close,
 * then with a real file and GDI objects. The recorded list is shared by the tests and emptied
 * before each fixture test, so its contents show exactly which handles were closed, in what order
 * and with which closer state. The Windows tests look at the system afterwards for the effect of
 * closing.
 */
#include "win/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records every close with the state the closer carries, as ReleaseDC carries its window.
struct Closed {
    int handle;
    int tag;
};
// Global because the closer is copied and moved along with its handle and so cannot keep the
// record itself.
std::vector<Closed> closed;

struct RecordClose {
    int tag = 0;
    void operator()(int handle) const noexcept { closed.push_back({handle, tag}); }
};
using Unique = win::UniqueAny<int, RecordClose>;

class UniqueAnyTest : public testing::Test {
  protected:
    void SetUp() override { closed.clear(); }
    // Drops the tags, for tests where just the handles and their order matter.
    static std::vector<int> ClosedHandles() {
        std::vector<int> handles;
        for (const Closed& c : closed) handles.push_back(c.handle);
        return handles;
    }
};

TEST_F(UniqueAnyTest, ClosesOnceWithItsCloserAfterAMove) {
    {
        Unique first(7, RecordClose{42});
        Unique second = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_TRUE(second);
        Unique third;
        // third is empty here, so taking over 7 closes nothing. Three owners have existed by the
        // end, yet one close is recorded.
        third = std::move(second);
        EXPECT_EQ(third.get(), 7);
        EXPECT_TRUE(closed.empty());
    }
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].handle, 7);
    EXPECT_EQ(closed[0].tag, 42) << "the closer's state moves with the handle";
}

TEST_F(UniqueAnyTest, ResetAssignAndRelease) {
    Unique owner(1);
    // Replacing a handle closes the old one: reset(2) closes 1, and assigning Unique(3) closes 2.
    owner.reset(2);
    EXPECT_EQ(ClosedHandles(), std::vector<int>{1});
    owner = Unique(3);
    EXPECT_EQ(ClosedHandles(), (std::vector<int>{1, 2}));
    EXPECT_EQ(owner.release(), 3);
    EXPECT_FALSE(owner);
    owner.reset();
    EXPECT_EQ(ClosedHandles(), (std::vector<int>{1, 2})) << "a released handle is not closed";
}

TEST(UniqueFile, IsEmptyAtInvalidHandleValueAndClosesARealFile) {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not null, so that value has to
    // count as empty.
    const win::UniqueFile empty;
    EXPECT_EQ(empty.get(), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(empty);

    wchar_t folder[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"unique_file_test.tmp";
    HANDLE raw = INVALID_HANDLE_VALUE;
    {
        // With FILE_FLAG_DELETE_ON_CLOSE the file disappears once its last handle closes, so its
        // absence later proves the close.
        const win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                               CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        ASSERT_TRUE(file);
        raw = file.get();
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags));
    }
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES)
        << "closing deleted the file";
}

TEST(Select, PutsThePreviousObjectBack) {
    const win::UniqueHdc dc(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    const HGDIOBJ original = GetCurrentObject(dc.get(), OBJ_BITMAP);
    const win::UniqueHbitmap bitmap(CreateCompatibleBitmap(dc.get(), 4, 4));
    ASSERT_TRUE(bitmap);
    {
        // The inner block ends the selection before the bitmap is destroyed. GDI does not delete a
        // bitmap that is still selected into a DC.
        const win::UniqueSelection selected = win::Select(dc.get(), bitmap.get());
        EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
    }
    EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_BITMAP), original);
}

TEST(GetWindowDc, ReleasesTheDcToItsWindow) {
    const win::UniqueHwnd window(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                                 nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    // Declared after the window, so a DC still held would be released while its window exists.
    win::UniqueWindowDc dc = win::GetWindowDc(window.get());
    ASSERT_TRUE(dc);
    EXPECT_EQ(WindowFromDC(dc.get()), window.get());
    // After release() the wrapper does nothing more, and the test has to give the DC back.
    // ReleaseDC returns 1 when it did release it.
    const HDC raw = dc.release();
    EXPECT_EQ(ReleaseDC(window.get(), raw), 1) << "release() gave the DC up unreleased";
}

}  // namespace
