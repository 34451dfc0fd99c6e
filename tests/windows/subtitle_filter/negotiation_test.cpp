// The filter in the graph the program builds: the three stretches through the
// capture graph builder, with the sound to the audio renderer and the picture to
// the mixing renderer or to the GDI renderer, for each container Wine plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/graph_support.h"
#include "support/media_fixture.h"
#include "support/row_name.h"
#include "subtitle_filter/media_type.h"

namespace filter_tests {
namespace {

struct StretchRow {
    const char* name;
    const wchar_t* file;
    const CLSID* renderer;
    GUID expectedOutput;  // what the filter's output settles on
    // Whether the renderer's current image shows the picture: Wine's mixing
    // renderer returns RGB32 cut off at the size of the YV12 frame, a third of it.
    bool readablePicture;
};

const GUID kYv12 = subtitle_filter::FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2'));

// The mixing renderer takes the decoder's planar format (I420 going out as YV12);
// the GDI renderer takes only RGB, so the filter converts.
const StretchRow kStretches[] = {
    {"mp4 to the mixing renderer", L"clip.mp4", &CLSID_VideoMixingRenderer, kYv12, false},
    {"avi to the mixing renderer", L"clip.avi", &CLSID_VideoMixingRenderer, kYv12, false},
    {"wmv to the mixing renderer", L"clip.wmv", &CLSID_VideoMixingRenderer, kYv12, false},
    {"mp4 to the GDI renderer", L"clip.mp4", &CLSID_VideoRenderer, MEDIASUBTYPE_RGB32, true},
    {"avi to the GDI renderer", L"clip.avi", &CLSID_VideoRenderer, MEDIASUBTYPE_RGB32, true},
    {"wmv to the GDI renderer", L"clip.wmv", &CLSID_VideoRenderer, MEDIASUBTYPE_RGB32, true},
};

void PrintTo(const StretchRow& row, std::ostream* out) { *out << row.name; }

constexpr char kCue[] = "1\r\n00:00:00,000 --> 00:00:05,000\r\nSubtitle\r\n\r\n";

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    return Adopt(info.pFilter);
}

// Waits for the graph's EC_COMPLETE: every renderer has had the end of its stream.
bool WaitForCompletion(IGraphBuilder* graph, int milliseconds) {
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    bool complete = false;
    WaitFor(
        [&] {
            long code = 0;
            LONG_PTR first = 0;
            LONG_PTR second = 0;
            while (!complete && events->GetEvent(&code, &first, &second, 0) == S_OK) {
                complete = code == EC_COMPLETE;
                events->FreeEventParams(code, first, second);
            }
            return complete;
        },
        milliseconds);
    return complete;
}

struct NotGrey {
    int top = 0;
    int bottom = 0;
};

// Pixels of a renderer's current picture far from the fixtures' grey, in each
// half.
NotGrey CountNotGrey(const BITMAPINFOHEADER* header) {
    NotGrey counts;
    const int width = header->biWidth;
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biBitCount != 32 && header->biBitCount != 24) {
        ADD_FAILURE() << "picture of " << header->biBitCount << " bits";
        return counts;
    }
    const int pixelBytes = header->biBitCount / 8;
    const auto* bits = reinterpret_cast<const std::uint8_t*>(header) + header->biSize;
    const int stride = (width * pixelBytes + 3) & ~3;
    for (int row = 0; row < height; ++row) {
        const int y = header->biHeight > 0 ? height - 1 - row : row;  // picture row, top = 0
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* pixel =
                bits + static_cast<std::ptrdiff_t>(row) * stride + x * pixelBytes;
            const bool grey = std::abs(pixel[0] - 128) < 30 && std::abs(pixel[1] - 128) < 30 &&
                              std::abs(pixel[2] - 128) < 30;
            if (!grey) ++(y < height / 2 ? counts.top : counts.bottom);
        }
    }
    return counts;
}

class ProgramStretches : public test::MediaTest<::testing::TestWithParam<StretchRow>> {
  protected:
    std::vector<std::wstring> Media() const override { return {GetParam().file}; }
};

TEST_P(ProgramStretches, ConnectAndPlayToTheEnd) {
    const StretchRow& row = GetParam();
    const std::wstring file = Fixture(row.file);
    Graph graph;
    ASSERT_HRESULT_SUCCEEDED(graph.Open(file));

    ComPtr<IBaseFilter> filter = NewSubtitleFilter();
    ASSERT_HRESULT_SUCCEEDED(graph.graph->AddFilter(filter.Get(), L"DirectVobSub"));
    ComPtr<IDirectVobSub> control;
    ASSERT_EQ(
        filter->QueryInterface(IID_IDirectVobSub, reinterpret_cast<void**>(control.GetAddressOf())),
        S_OK);
    const std::wstring subtitles = WriteScratchFile(L"stretch.srt", kCue);
    control->put_FileName(subtitles.c_str());

    ComPtr<IBaseFilter> audio;
    ComPtr<IBaseFilter> video;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_AudioRender, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&audio)));
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(*row.renderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&video)));
    graph.graph->AddFilter(audio.Get(), L"DirectSound Audio Renderer");
    graph.graph->AddFilter(video.Get(), L"Video Renderer");

    ASSERT_HRESULT_SUCCEEDED(graph.RenderVideo(filter.Get()));
    ASSERT_HRESULT_SUCCEEDED(graph.builder->RenderStream(nullptr, &MEDIATYPE_Audio,
                                                         graph.source.Get(), nullptr, audio.Get()));
    ASSERT_HRESULT_SUCCEEDED(
        graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, filter.Get(), nullptr, video.Get()));

    // The filter's output goes straight into the renderer, in the format expected.
    const ComPtr<IPin> output = PinOf(filter.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> downstream;
    ASSERT_HRESULT_SUCCEEDED(output->ConnectedTo(&downstream));
    EXPECT_EQ(FilterOf(downstream.Get()).Get(), video.Get());
    EXPECT_EQ(ConnectionSubtype(output.Get()), row.expectedOutput);

    // The graph's duration comes through the filter's output pin from upstream.
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HRESULT_SUCCEEDED(graph.graph.As(&seeking));
    LONGLONG duration = 0;
    ASSERT_HRESULT_SUCCEEDED(seeking->GetDuration(&duration));
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e6);

    ComPtr<IVideoWindow> window;
    graph.graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window.GetAddressOf()));
    window->put_AutoShow(OAFALSE);
    ComPtr<IBasicVideo> basic;
    ASSERT_HRESULT_SUCCEEDED(graph.graph->QueryInterface(
        IID_IBasicVideo, reinterpret_cast<void**>(basic.GetAddressOf())));
    ASSERT_HRESULT_SUCCEEDED(graph.control->Run());

    // The renderer's current picture: grey, with the cue drawn in its lower half.
    std::vector<long> image(1 << 19);
    LONGLONG position = 0;
    EXPECT_TRUE(WaitFor(
        [&] { return SUCCEEDED(seeking->GetCurrentPosition(&position)) && position > 5'000'000; },
        10000));
    // The GDI renderer hands out its picture only while paused.
    ASSERT_HRESULT_SUCCEEDED(graph.control->Pause());
    EXPECT_TRUE(WaitFor(
        [&] {
            long bytes = static_cast<long>(image.size() * sizeof(long));
            return basic->GetCurrentImage(&bytes, image.data()) == S_OK;
        },
        5000))
        << "no picture reached the renderer";
    ASSERT_HRESULT_SUCCEEDED(graph.control->Run());
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    EXPECT_EQ(header->biWidth, 320);
    if (row.readablePicture) {
        const auto counts = CountNotGrey(header);
        EXPECT_EQ(counts.top, 0) << "the upper half is no longer the source's grey";
        EXPECT_GT(counts.bottom, 50) << "no subtitle in the lower half";
    }
    EXPECT_TRUE(WaitForCompletion(graph.graph.Get(), 15000)) << "the stream did not reach its end";
    graph.Stop();
}

INSTANTIATE_TEST_SUITE_P(Renderers, ProgramStretches, ::testing::ValuesIn(kStretches), RowName());

}  // namespace
}  // namespace filter_tests
