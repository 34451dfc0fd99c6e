// Where cues placed by their margins go when they would lie over each other.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fonts.h"
#include "pictures.h"
#include "render/renderer.h"

namespace {

using render_test::Green;
using render_test::InkOf;
using render_test::Red;
using subtitles::EvaluatedCue;
using subtitles::EvaluatedRun;

struct Placed {
    int alignment = 2;
    std::u16string_view text;
    int layer = 0;
    std::optional<subtitles::Point> pos;
};
Placed At(int alignment, std::u16string_view text, int layer = 0,
          std::optional<subtitles::Point> pos = std::nullopt) {
    return {alignment, text, layer, pos};
}

// The first cue in red, the second in green, drawn in that order.
std::pair<render_test::Ink, render_test::Ink> DrawPair(const Placed& first, const Placed& second) {
    static render::Renderer renderer(render_test::WineFonts());
    subtitles::Document d;
    d.format = subtitles::SubtitleFormat::AdvancedSubStationAlpha;
    d.playResX = 640;
    d.playResY = 360;
    std::vector<EvaluatedCue> cues;
    for (const Placed* p : {&first, &second}) {
        EvaluatedCue cue;
        cue.cue = cues.size();
        cue.alignment = p->alignment;
        cue.layer = p->layer;
        cue.position = p->pos;
        cue.margins = {20, 20, 20};
        EvaluatedRun run;
        run.text = p->text;
        run.fontName = u"Tahoma";
        run.fontSize = 40;
        run.borderX = run.borderY = run.shadowX = run.shadowY = 0;
        run.primary =
            p == &first ? subtitles::Colour{255, 0, 0, 255} : subtitles::Colour{0, 255, 0, 255};
        cue.runs.push_back(run);
        cues.push_back(cue);
    }
    frames::Overlay out;
    renderer.Render(d, cues, 640, 360, out);
    return {InkOf(out, 128, [](std::uint32_t p) { return Red(p) > 200 && Green(p) < 50; }),
            InkOf(out, 128, [](std::uint32_t p) { return Green(p) > 200 && Red(p) < 50; })};
}

TEST(Placement, CuesThatWouldOverlapMoveApartAndTheFirstKeepsItsPlace) {
    // libass: a cue placed by its margins that would lie over one placed before
    // it in its layer moves away from its edge past it, whatever its alignment;
    // cues side by side, in other layers or positioned stay where they are.
    enum class Second { Stays, Above, Below };
    struct Row {
        const char* name;
        Placed first, second;
        Second expected;
    };
    const std::u16string_view longLeft = u"A long line on the left side";
    const Row rows[] = {
        {"short lines bottom left and right", At(1, u"Left"), At(3, u"Right"), Second::Stays},
        {"a long line bottom left, one bottom centre", At(1, longLeft), At(2, u"Centre"),
         Second::Above},
        {"a long line bottom left, one bottom right", At(1, longLeft),
         At(3, u"And a long one on the right"), Second::Above},
        {"a long line at the top left, one top centre", At(7, longLeft), At(8, u"Centre"),
         Second::Below},
        {"a long line middle left, one in the middle", At(4, longLeft), At(5, u"Middle"),
         Second::Below},
        {"bottom and top", At(2, u"Bottom"), At(8, u"Top"), Second::Stays},
        {"in another layer", At(1, longLeft), At(2, u"Centre", 1), Second::Stays},
        {"positioned over it", At(1, longLeft), At(2, u"Centre", 0, subtitles::Point{320, 340}),
         Second::Stays},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Placed alone = row.second;
        alone.text = u"";
        const auto [first, second] = DrawPair(row.first, row.second);
        // Each drawn alone: where it would be without the other.
        const auto [firstAlone, unused] = DrawPair(row.first, alone);
        const auto [unused2, secondAlone] = DrawPair(At(2, u""), row.second);
        ASSERT_FALSE(first.Empty());
        ASSERT_FALSE(second.Empty());
        EXPECT_EQ(first.top, firstAlone.top);  // the first keeps its place
        switch (row.expected) {
            case Second::Stays:
                EXPECT_EQ(second.top, secondAlone.top);
                break;
            case Second::Above:
                EXPECT_LE(second.bottom, first.top);
                break;
            case Second::Below:
                EXPECT_GE(second.top, first.bottom);
                break;
        }
        EXPECT_EQ(second.left, secondAlone.left);  // moved only up or down
    }
}

}  // namespace
