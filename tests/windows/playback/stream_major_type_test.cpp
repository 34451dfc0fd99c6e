/*
 * Checks which DirectShow major type a path leads to by its extension: Video for .wmv in any mix
 * of A-Z case, Stream for the other paths, including one without an extension and an empty one.
 * Both types are compared in each row, so a third answer would fail too.
 */
#include "playback/stream_major_type.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(MajorTypeByExtension, OnlyWmvTakesTheVideoPath) {
    struct Row {
        const wchar_t* path;
        bool video;
    };
    // A dot counts only in the last part of the path, after any backslash or drive colon.
    const Row rows[] = {
        {L"C:\\v\\clip.wmv", true},
        {L".WMV", true},
        {L"C:\\v\\clip.WmV", true},
        {L"C:\\x\\.wmv", true},
        {L"D:.wmv", true},
        {L"a.wmv.avi", false},
        {L"a.wmvx", false},
        {L"a.wm", false},
        {L"C:\\v\\clip", false},
        {L"C:\\a.b\\clip", false},
        {L"C:\\a.wmv\\clip", false},
        {L"C:.wmv\\clip", false},
        {L"", false},
        {L"clip.", false},
        // Only A-Z fold: a fullwidth or accented letter stays what it is.
        {L"clip.\xFF37MV", false},
        {L"clip.wm\x0176", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.path)));
        EXPECT_EQ(IsEqualGUID(playback::MajorTypeByExtension(row.path), MEDIATYPE_Video),
                  row.video);
        EXPECT_EQ(IsEqualGUID(playback::MajorTypeByExtension(row.path), MEDIATYPE_Stream),
                  !row.video);
    }
}

}  // namespace
