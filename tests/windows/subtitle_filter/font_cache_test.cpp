// The font cache: which requests share a font, and that every font it made is
// deleted again, when it starts over and when it goes. GDI object counts read 0
// under Wine, so each font's own handle is asked whether it still exists.
#include "subtitle_filter/font_cache.h"
#include "win/unique_handle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using subtitle_filter::FontCache;
using subtitle_filter::FontRequest;

bool Alive(HFONT font) { return font && GetObjectType(font) == OBJ_FONT; }

class FontCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(dc_, nullptr); }

    static FontRequest Tahoma(int emHeight) {
        FontRequest request;
        request.face = u"Tahoma";
        request.emHeight = emHeight;
        return request;
    }

    win::UniqueHdc ownedDc_{CreateCompatibleDC(nullptr)};
    HDC dc_ = ownedDc_.get();
};

TEST_F(FontCacheTest, OnlyAnEqualRequestSharesAFont) {
    struct Row {
        const char* name;
        void (*change)(FontRequest&);
        bool shared;
    };
    const Row rows[] = {
        {"the same request", [](FontRequest&) {}, true},
        {"the face in other letter case", [](FontRequest& r) { r.face = u"TAHOMA"; }, true},
        {"another face", [](FontRequest& r) { r.face = u"Courier New"; }, false},
        {"one pixel taller", [](FontRequest& r) { ++r.emHeight; }, false},
        {"stretched", [](FontRequest& r) { r.width = 30; }, false},
        {"bold", [](FontRequest& r) { r.bold = true; }, false},
        {"italic", [](FontRequest& r) { r.italic = true; }, false},
        {"underlined", [](FontRequest& r) { r.underline = true; }, false},
        {"struck out", [](FontRequest& r) { r.strikeOut = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FontCache cache(dc_);
        const FontRequest first = Tahoma(24);
        FontRequest second = first;
        row.change(second);
        const HFONT a = cache[cache.Get(first, u"Привет")].font;
        const HFONT b = cache[cache.Get(second, u"Привет")].font;
        ASSERT_TRUE(Alive(a));
        ASSERT_TRUE(Alive(b));
        EXPECT_EQ(a == b, row.shared);
    }
}

TEST_F(FontCacheTest, DeletesEveryFontWhenItStartsOverAndWhenItGoes) {
    constexpr int kEnough = 1000;  // far more fonts than any sane bound keeps
    std::vector<HFONT> made;
    HFONT last = nullptr;
    {
        FontCache cache(dc_);
        bool startedOver = false;
        for (int size = 8; size < 8 + kEnough && !startedOver; ++size) {
            made.push_back(cache[cache.Get(Tahoma(size), u"a")].font);
            ASSERT_TRUE(Alive(made.back()));
            cache.Trim();
            int alive = 0;
            for (HFONT font : made) alive += Alive(font) ? 1 : 0;
            // Trim drops every font at once or none of them.
            ASSERT_TRUE(alive == 0 || alive == static_cast<int>(made.size()))
                << alive << " of " << made.size() << " fonts left";
            startedOver = alive == 0;
        }
        EXPECT_TRUE(startedOver) << "the cache kept " << made.size() << " fonts";
        last = cache[cache.Get(Tahoma(20), u"Привет")].font;
        ASSERT_TRUE(Alive(last));
    }
    EXPECT_FALSE(Alive(last)) << "the cache left its font behind";
}

}  // namespace
