// Once warm, the filter allocates nothing per frame on the streaming thread:
// counted by replacing operator new in this test program (Wine and GStreamer
// allocate through their own heaps, so only C++ code of this program counts).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "support/graph_support.h"
#include "support/media_fixture.h"
#include "support/row_name.h"

namespace {

// Set by the sink's callback and read by Allocate on whichever thread allocates, hence atomic,
// like the two below.
std::atomic<DWORD> g_watchedThread{0};
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};

// Stands behind both forms of new. It must not allocate through new itself, or it would call
// itself without end. A size of 0 becomes 1 because malloc(0) may return null, while new has to
// return a real pointer or throw.
void* Allocate(std::size_t size) {
    if (g_counting && GetCurrentThreadId() == g_watchedThread) ++g_allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Memory from Allocate comes from malloc, so each form of delete has to hand it to free; the sized
// forms have no use for the size.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace filter_tests {
namespace {

const GUID kYv12 = subtitle_filter::FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));
const GUID kI420 = subtitle_filter::FourccSubtype(MAKEFOURCC('I', '4', '2', '0'));

using subtitle_filter::DrawnFrames;

enum class Cue {
    None,
    Still,   // one picture for the whole clip
    Moving,  // drawn anew in every frame
};

// One way a frame can take through the filter: the formats on either side, the kind of cue that is
// due, and whether drawing happens in place or in a copy.
struct AllocationRow {
    const char* name;
    GUID input;
    GUID output;
    Cue cue;
    DrawnFrames drawn;
};

const AllocationRow kRows[] = {
    {"nothing due, handed on", kYv12, kYv12, Cue::None, DrawnFrames::InPlace},
    {"a cue due, drawn in place", kYv12, kYv12, Cue::Still, DrawnFrames::InPlace},
    {"a cue due, copied and drawn", kYv12, kYv12, Cue::Still, DrawnFrames::Copy},
    {"a cue due, converted to RGB32", kI420, MEDIASUBTYPE_RGB32, Cue::Still, DrawnFrames::InPlace},
    {"nothing due, I420 swapped into YV12", kI420, kYv12, Cue::None, DrawnFrames::InPlace},
    {"a moving cue, drawn anew in place", kYv12, kYv12, Cue::Moving, DrawnFrames::InPlace},
    {"a moving cue, converted to RGB32", kI420, MEDIASUBTYPE_RGB32, Cue::Moving,
     DrawnFrames::InPlace},
};

void PrintTo(const AllocationRow& row, std::ostream* out) { *out << row.name; }

class WarmFrames : public test::MediaTest<::testing::TestWithParam<AllocationRow>> {};

TEST_P(WarmFrames, AllocateNothing) {
    const AllocationRow& row = GetParam();
    const std::wstring still = WriteScratchFile(
        L"warm.srt", "1\r\n00:00:00,000 --> 00:01:00,000\r\nTwo lines\r\nof subtitles\r\n\r\n");
    // The move runs from (40,200) to (280,40) over the first 2000 ms, so the text stands elsewhere
    // in each frame of that time and a picture kept from the last frame cannot serve.
    const std::wstring moving = WriteScratchFile(
        L"warm.ass",
        "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 240\r\n\r\n"
        "[Events]\r\nFormat: Layer, Start, End, Style, Text\r\n"
        "Dialogue: 0,0:00:00.00,0:01:00.00,Default,{\\move(40,200,280,40,0,2000)\\bord2\\shad1}"
        "Two lines\\Nof subtitles\r\n");
    PlayOptions options;
    options.input = row.input;
    options.output = row.output;
    // The pointers stay valid because both strings live until the test ends, past the call to
    // Play.
    options.subtitles = row.cue == Cue::Still    ? still.c_str()
                        : row.cue == Cue::Moving ? moving.c_str()
                                                 : nullptr;
    options.filterOptions.drawnFrames = row.drawn;
    // Counted from the 10th frame handed to the sink to the 40th, on its thread.
    options.prepareSink = [](FrameSink& sink) {
        // Storing frames in the sink would allocate too and blur the count.
        sink.KeepNoFrames();
        sink.OnReceive([](int received) {
            // The thread is stored before counting starts, so Allocate never counts against an old
            // thread id. Counting is on from the callback for frame 10 to the one for frame 40,
            // which leaves the earlier frames to fill caches and grow buffers.
            g_watchedThread = GetCurrentThreadId();
            g_counting = received >= 10 && received < 40;
        });
    };
    // The counter is global and would otherwise carry over from the row before.
    g_allocations = 0;
    const Playback played = Play(options);
    // Ends the count even if the clip stopped before frame 40 could do so.
    g_counting = false;
    ASSERT_HRESULT_SUCCEEDED(played.hr);
    // Without this a clip that broke off early would pass with little or nothing counted.
    ASSERT_GE(played.received, 40);
    EXPECT_EQ(g_allocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, WarmFrames, ::testing::ValuesIn(kRows), RowName());

}  // namespace
}  // namespace filter_tests
