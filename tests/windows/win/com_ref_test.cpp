/*
 * Checks that win::Adopt takes over a reference the caller already owns: the count stays 1 while
 * the holder lives, falls to 0 with it, and null gives an empty holder.
 */
#include "win/com_ref.h"

#include <gtest/gtest.h>

#include "counted_unknown.h"

namespace {

using win_tests::CountedUnknown;

TEST(Adopt, TakesOverTheReferenceWithoutAddingOne) {
    CountedUnknown object(1);  // as a creating call hands it over
    {
        const win::ComPtr<IUnknown> adopted = win::Adopt<IUnknown>(&object);
        EXPECT_EQ(adopted.Get(), &object);
        EXPECT_EQ(object.refs(), 1u);
    }
    EXPECT_EQ(object.refs(), 0u) << "the one reference goes with the holder";
}

TEST(Adopt, NullGivesAnEmptyHolder) { EXPECT_EQ(win::Adopt<IUnknown>(nullptr), nullptr); }

}  // namespace
