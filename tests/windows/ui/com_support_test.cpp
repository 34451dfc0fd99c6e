/*
 * Checks that the application and the COM support object balance the COM initialisations they make
 * on a thread. A spy registered with COM counts the calls while the test body runs, and the
 * apartment type is asked for before and after. Initialisations nest, so each successful one needs
 * one matching removal, and a failed one must get none.
 */
#include "ui/com_support.h"

#include <objbase.h>
#include <objidl.h>
#include <imm.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/initialize_spy.h"
#include "ui/application.h"
#include "support/watchdog.h"

namespace {

// Counts the thread's CoInitialize(Ex) and CoUninitialize calls.
class CountingSpy : public test::InitializeSpy {
  public:
    int inits = 0;
    int uninits = 0;

  private:
    void Initialized(DWORD) override { ++inits; }
    void Uninitialized(DWORD) override { ++uninits; }
};

// Runs `body` with the spy registered on this thread, the thread's COM as it was
// before and after.
template <typename Body>
void WithSpy(CountingSpy& spy, Body body) {
    ::ImmDisableIME(static_cast<DWORD>(-1));
    test::Watchdog watchdog(testing::UnitTest::GetInstance()->current_test_info()->name());
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // The counts start from a thread without COM; an apartment left by another test would change
    // what the bodies see.
    ASSERT_EQ(::CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    ULARGE_INTEGER cookie{};
    ASSERT_EQ(::CoRegisterInitializeSpy(&spy, &cookie), S_OK);
    body();
    ::CoRevokeInitializeSpy(cookie);
}

TEST(ComSupport, CallsTheEarlierHookFirstThenInitialisesOnceAndEndsOnce) {
    CountingSpy spy;
    WithSpy(spy, [&] {
        ui::Application application;  // first level
        // No count can be -1, so the value also shows whether the hook ran at all.
        int initsWhenEarlierHookRan = -1;
        application.InitProc = [&] { initsWhenEarlierHookRan = spy.inits; };
        ui::ComSupport com;
        com.InstallStartHook(application);

        application.Initialize();
        // The application's own level was there already, and that of `com` came after the earlier
        // hook.
        EXPECT_EQ(initsWhenEarlierHookRan, 1);
        EXPECT_EQ(spy.inits, 2);
        // S_FALSE, the answer for a thread already initialised, counts as success.
        EXPECT_TRUE(com.Initialized());

        // The second call must not take away the level that belongs to the application.
        com.End();
        com.End();
        EXPECT_EQ(spy.uninits, 1);
        application.End();
        EXPECT_EQ(spy.uninits, 2);
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        EXPECT_EQ(::CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
    });
}

// COM refuses to change a thread's apartment model, so an object that ended what it never began
// would remove the test's own level.
TEST(ComSupport, NeitherLevelIsRemovedWhenItsInitialisationFailed) {
    CountingSpy spy;
    WithSpy(spy, [&] {
        // A multithreaded apartment makes both OleInitialize and CoInitialize fail.
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            // The block destroys both objects before the apartment is checked, so their
            // destructors are covered too.
            ui::Application application;
            EXPECT_FALSE(application.OleInitialized());
            ui::ComSupport com;
            com.InstallStartHook(application);
            application.Initialize();
            EXPECT_FALSE(com.Initialized());
            const int uninitsBefore = spy.uninits;
            com.End();
            application.End();
            EXPECT_EQ(spy.uninits, uninitsBefore);
        }
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        // The thread is still in the apartment made above, so nothing removed that level.
        ASSERT_EQ(::CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type, APTTYPE_MTA);
        ::CoUninitialize();
    });
}

}  // namespace
