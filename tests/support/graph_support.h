// What the filter's graph tests and the filter benchmark share: subtitle files
// written by the tests, and building and running graphs with Wine's real source and
// decoders, the built-in filter and a frame sink.
#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/com_apartment.h"
#include "support/frame_sink.h"
#include "support/media_files.h"
#include "subtitle_filter/direct_vob_sub.h"
#include "subtitle_filter/subtitle_filter.h"
#include "win/com_ref.h"
#include "win/media_type.h"
#include "win/program_path.h"

namespace filter_tests {

using Microsoft::WRL::ComPtr;
using win::Adopt;
using win::ProgramFolder;

using test::ComApartment;
using test::FileExists;
using test::Fixture;

// Writes bytes into a file of the tests' scratch folder and returns its path.
// The name carries the process id: ctest runs the tests of this program side by
// side, and one must not read another's half-written file.
inline std::wstring WriteScratchFile(std::wstring_view name, std::string_view bytes) {
    const std::wstring folder = ProgramFolder() + L"scratch\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path =
        folder + std::to_wstring(GetCurrentProcessId()) + L"-" + std::wstring(name);
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Polls `done` while pumping this thread's messages (the graph posts to its
// window); true when it held before the bound.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(5);
    }
    return true;
}

inline ComPtr<IBaseFilter> NewSubtitleFilter(const subtitle_filter::FilterOptions& options = {}) {
    ComPtr<IBaseFilter> filter;
    subtitle_filter::CreateSubtitleFilterWithOptions(options, IID_PPV_ARGS(&filter));
    return filter;
}

inline ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        pin->QueryDirection(&direction);
        if (direction == wanted) return pin;
    }
    return nullptr;
}

inline GUID ConnectionSubtype(IPin* pin) {
    AM_MEDIA_TYPE type{};
    if (FAILED(pin->ConnectionMediaType(&type))) return GUID_NULL;
    const GUID subtype = type.subtype;
    win::FreeMediaTypeContents(type);
    return subtype;
}

// A graph of the test: the graph manager, the capture graph builder and the
// source filter of a file, as the program makes them.
struct Graph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> source;

    HRESULT Open(const std::wstring& file) {
        const HRESULT hr = Create();
        if (FAILED(hr)) return hr;
        return graph->AddSourceFilter(file.c_str(), L"", &source);
    }

    // The graph manager and the builder on it, with no source yet.
    HRESULT Create() {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&graph));
        if (FAILED(hr)) return hr;
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_PPV_ARGS(&builder));
        if (FAILED(hr)) return hr;
        builder->SetFiltergraph(graph.Get());
        graph.As(&control);
        return S_OK;
    }

    // The first stretch: the source's output to `sink`, splitter and decoder
    // between. As the program does, the major type is the one the source offers:
    // a byte stream from Wine's file source, video from a source that splits.
    HRESULT RenderVideo(IBaseFilter* sink) {
        const GUID* major = &MEDIATYPE_Stream;
        ComPtr<IEnumMediaTypes> types;
        if (const ComPtr<IPin> pin = PinOf(source.Get(), PINDIR_OUTPUT);
            pin && SUCCEEDED(pin->EnumMediaTypes(&types))) {
            AM_MEDIA_TYPE* type = nullptr;
            while (types->Next(1, &type, nullptr) == S_OK) {
                if (type->majortype == MEDIATYPE_Video) major = &MEDIATYPE_Video;
                win::DeleteMediaType(type);
            }
        }
        return builder->RenderStream(nullptr, major, source.Get(), nullptr, sink);
    }

    // Reconnects the decoder's output to `input` with the first type it offers of
    // `subtype`: the decoder picks its native format otherwise.
    HRESULT ForceInputSubtype(IPin* input, const GUID& subtype) {
        ComPtr<IPin> upstream;
        HRESULT hr = input->ConnectedTo(&upstream);
        if (FAILED(hr)) return hr;
        ComPtr<IEnumMediaTypes> types;
        hr = upstream->EnumMediaTypes(&types);
        if (FAILED(hr)) return hr;
        AM_MEDIA_TYPE* type = nullptr;
        while (types->Next(1, &type, nullptr) == S_OK) {
            if (type->subtype == subtype && type->formattype == FORMAT_VideoInfo) {
                graph->Disconnect(upstream.Get());
                graph->Disconnect(input);
                hr = graph->ConnectDirect(upstream.Get(), input, type);
                win::DeleteMediaType(type);
                return hr;
            }
            win::DeleteMediaType(type);
        }
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }

    // No reference clock: every filter hands frames on as soon as it has them.
    void RunWithoutClock() {
        ComPtr<IMediaFilter> filter;
        graph.As(&filter);
        filter->SetSyncSource(nullptr);
        control->Run();
    }

    void Stop() {
        if (control) control->Stop();
    }
};

struct Playback {
    HRESULT hr = E_FAIL;
    GUID inputType = GUID_NULL;
    GUID outputType = GUID_NULL;
    std::vector<Frame> frames;
    int received = 0;
};

struct PlayOptions {
    std::wstring file = Fixture(L"video.mp4");
    bool withFilter = true;
    subtitle_filter::FilterOptions filterOptions;
    const wchar_t* subtitles = nullptr;  // handed to put_FileName before connecting
    GUID input = GUID_NULL;              // forced on the filter's input when set
    GUID output = GUID_NULL;             // the sink's only type
    std::function<void(FrameSink&)> prepareSink;
    // Runs while the graph plays, before waiting for the end of the stream.
    std::function<void(IBaseFilter&, IDirectVobSub&, FrameSink&)> whilePlaying;
};

// Plays a file to its end through [the filter →] a FrameSink, without a clock.
inline Playback Play(const PlayOptions& options) {
    Playback run;
    Graph graph;
    if (FAILED(run.hr = graph.Open(options.file))) return run;
    const ComPtr<FrameSink> sink = Adopt(new FrameSink(options.output));
    if (options.prepareSink) options.prepareSink(*sink.Get());
    graph.graph->AddFilter(sink.Get(), L"Sink");
    ComPtr<IDirectVobSub> control;
    ComPtr<IBaseFilter> filter;
    if (options.withFilter) {
        filter = NewSubtitleFilter(options.filterOptions);
        graph.graph->AddFilter(filter.Get(), L"DirectVobSub");
        filter->QueryInterface(IID_IDirectVobSub, reinterpret_cast<void**>(control.GetAddressOf()));
        control->put_FileName(options.subtitles);
        if (FAILED(run.hr = graph.RenderVideo(filter.Get()))) return run;
        const ComPtr<IPin> input = PinOf(filter.Get(), PINDIR_INPUT);
        if (options.input != GUID_NULL && ConnectionSubtype(input.Get()) != options.input &&
            FAILED(run.hr = graph.ForceInputSubtype(input.Get(), options.input)))
            return run;
        run.inputType = ConnectionSubtype(input.Get());
        if (FAILED(run.hr = graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, filter.Get(),
                                                        nullptr, sink.Get())))
            return run;
        run.outputType = ConnectionSubtype(PinOf(filter.Get(), PINDIR_OUTPUT).Get());
    } else if (FAILED(run.hr = graph.RenderVideo(sink.Get()))) {
        return run;
    }
    graph.RunWithoutClock();
    if (options.whilePlaying) options.whilePlaying(*filter.Get(), *control.Get(), *sink.Get());
    if (!WaitFor([&] { return sink->ended(); }, 20000)) run.hr = E_ABORT;
    graph.Stop();
    run.frames = sink->TakeFrames();
    run.received = sink->received();
    return run;
}

}  // namespace filter_tests
