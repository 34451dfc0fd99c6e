// Tests that play the media the build made with ffmpeg beside the test program: COM
// on the test's thread, a watchdog named after the test, and a skip (not a failure)
// where ffmpeg made no media.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/com_apartment.h"
#include "support/media_files.h"
#include "support/watchdog.h"

namespace test {

inline std::string CurrentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "a test";
}

// `Base` is ::testing::Test or a ::testing::TestWithParam<Row>; Media() names the
// files the test plays.
template <typename Base = ::testing::Test>
class MediaTest : public Base {
  protected:
    virtual std::vector<std::wstring> Media() const { return {L"video.mp4"}; }
    void SetUp() override {
        for (const std::wstring& name : Media())
            if (!FileExists(Fixture(name)))
                GTEST_SKIP() << "ffmpeg made no test media at build time";
    }
    ComApartment com_;
    Watchdog watchdog_{CurrentTestName(), 90000};
};

}  // namespace test
