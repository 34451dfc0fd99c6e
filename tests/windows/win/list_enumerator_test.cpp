/*
 * Steps COM enumerators through small lists and checks positions, result codes and ownership. One
 * test walks three media types with Next, Clone, Reset and Skip; the other watches the reference
 * counts of an owner and a pin while an enumerator lives. What Next hands out belongs to the
 * caller, so each result goes into an owner or is released.
 */
#include "win/list_enumerator.h"

#include <gtest/gtest.h>

#include "counted_unknown.h"

namespace {

using win_tests::CountedUnknown;

// The three types differ only in their major type, which is how the test tells the positions
// apart.
std::vector<win::MediaType> ThreeTypes() {
    std::vector<win::MediaType> types;
    for (const GUID& major : {MEDIATYPE_Video, MEDIATYPE_Audio, MEDIATYPE_Stream}) {
        AM_MEDIA_TYPE type{};
        type.majortype = major;
        types.emplace_back(type);
    }
    return types;
}

TEST(ListEnumerator, HandsOutCopiesInOrderAndSaysWhenItRanOut) {
    win::ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(
        win::NewEnumerator<win::MediaTypeEnumerator>(nullptr, ThreeTypes(), types.GetAddressOf()),
        S_OK);
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(types->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    // These take ownership of what Next allocated. That has to happen before got is used again, or
    // the pointers would be overwritten and leak.
    const win::UniqueMediaType first(got[0]), second(got[1]);
    EXPECT_EQ(first.get()->majortype, MEDIATYPE_Video);
    EXPECT_EQ(second.get()->majortype, MEDIATYPE_Audio);

    // Made at position 2, so the clone has just the Stream type ahead of it, whatever the first
    // enumerator does later.
    win::ComPtr<IEnumMediaTypes> clone;
    ASSERT_EQ(types->Clone(&clone), S_OK);
    EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE) << "one was left";
    EXPECT_EQ(fetched, 1u);
    const win::UniqueMediaType third(got[0]);
    EXPECT_EQ(third.get()->majortype, MEDIATYPE_Stream);

    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK) << "the clone goes on from where it was made";
    const win::UniqueMediaType cloned(got[0]);
    EXPECT_EQ(cloned.get()->majortype, MEDIATYPE_Stream);

    // Back at 0, the first Skip reaches position 2. The second asks for two where one is left,
    // hence S_FALSE.
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(2), S_OK);
    EXPECT_EQ(types->Skip(2), S_FALSE);
    EXPECT_EQ(types->Next(2, got, nullptr), E_POINTER) << "more than one needs a count back";
}

TEST(ListEnumerator, HoldsItsOwnerAndCountsWhatItHandsOut) {
    CountedUnknown owner;
    CountedUnknown pinObject;  // stands in for a pin: only its count is looked at
    // The cast holds because IPin's table begins with IUnknown's three slots, and AddRef and
    // Release are the ones used here.
    IPin* const pin = reinterpret_cast<IPin*>(static_cast<IUnknown*>(&pinObject));
    {
        win::ComPtr<IEnumPins> pins;
        ASSERT_EQ(win::NewEnumerator<win::PinEnumerator>(
                      &owner, std::vector<win::ComPtr<IPin>>{pin}, pins.GetAddressOf()),
                  S_OK);
        EXPECT_EQ(owner.refs(), 1u);
        EXPECT_EQ(pinObject.refs(), 1u) << "the snapshot holds the pin";
        IPin* got = nullptr;
        ASSERT_EQ(pins->Next(1, &got, nullptr), S_OK);
        EXPECT_EQ(got, pin);
        EXPECT_EQ(pinObject.refs(), 2u) << "the caller owns what it got";
        got->Release();
    }
    // Both counts can still be read at zero, since CountedUnknown does not delete itself.
    EXPECT_EQ(owner.refs(), 0u);
    EXPECT_EQ(pinObject.refs(), 0u);
}

}  // namespace
