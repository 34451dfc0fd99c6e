/*
 * Builds media types with a format block and a counted object, then checks who owns them through
 * moves, copies, assignment and clearing. The object's reference count shows how many types hold
 * it, and comparing format pointers shows that a copy has its own block.
 */
#include "win/media_type.h"

#include <gtest/gtest.h>

#include <cstring>

#include "counted_unknown.h"

namespace {

using win_tests::CountedUnknown;

// The block comes from CoTaskMemAlloc because the format of a media type is freed with
// CoTaskMemFree.
BYTE* NewFormat(const char* bytes, ULONG size) {
    auto* format = static_cast<BYTE*>(CoTaskMemAlloc(size));
    std::memcpy(format, bytes, size);
    return format;
}

// The structure is task memory too, and it owns one reference on the object: a fresh
// CountedUnknown goes from 0 to 1.
AM_MEDIA_TYPE* NewType(IUnknown* unknown) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    *type = AM_MEDIA_TYPE{};
    type->majortype = MEDIATYPE_Video;
    type->cbFormat = 4;
    type->pbFormat = NewFormat("abcd", 4);
    type->pUnk = unknown;
    if (unknown) unknown->AddRef();
    return type;
}

TEST(UniqueMediaType, FreesTheTypeAndReleasesItsObjectOnce) {
    CountedUnknown unknown;
    {
        win::UniqueMediaType type(NewType(&unknown));
        EXPECT_EQ(unknown.refs(), 1u);
        // The move leaves the source empty, so one owner is left to free the type when the block
        // ends.
        win::UniqueMediaType moved = std::move(type);
        EXPECT_FALSE(type);
        EXPECT_EQ(moved.get()->majortype, MEDIATYPE_Video);
    }
    EXPECT_EQ(unknown.refs(), 0u);
}

TEST(MediaType, CopiesOwnTheirFormatAndAReference) {
    CountedUnknown unknown;
    const win::UniqueMediaType source(NewType(&unknown));
    {
        const win::MediaType copy(*source.get());
        EXPECT_EQ(unknown.refs(), 2u);
        ASSERT_EQ(copy->cbFormat, 4u);
        EXPECT_NE(copy->pbFormat, source.get()->pbFormat) << "the format block is its own";
        EXPECT_EQ(std::memcmp(copy->pbFormat, "abcd", 4), 0);

        win::UniqueMediaType handedOut(copy.NewCopy());
        ASSERT_TRUE(handedOut);
        EXPECT_EQ(unknown.refs(), 3u);
        EXPECT_NE(handedOut.get()->pbFormat, copy->pbFormat);

        win::MediaType assigned;
        assigned = copy;
        // Self-assignment must neither lose the format nor change the count, which stays at 4:
        // source, copy, handedOut and assigned.
        assigned = assigned;
        EXPECT_EQ(unknown.refs(), 4u);
        assigned.Clear();
        EXPECT_TRUE(assigned.empty());
        EXPECT_EQ(unknown.refs(), 3u);
    }
    // Both handedOut and copy went with the block, taking the count from 3 to 1, the source's own.
    EXPECT_EQ(unknown.refs(), 1u);
}

TEST(FreeMediaTypeContents, LeavesAnEmptyFormat) {
    AM_MEDIA_TYPE type{};
    type.cbFormat = 4;
    type.pbFormat = NewFormat("abcd", 4);
    win::FreeMediaTypeContents(type);
    EXPECT_EQ(type.pbFormat, nullptr);
    EXPECT_EQ(type.cbFormat, 0u);
    win::FreeMediaTypeContents(type);  // twice is harmless
}

}  // namespace
