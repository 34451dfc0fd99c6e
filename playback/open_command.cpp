#include "playback/open_command.h"

#include "playback/media_platform.h"
#include "playback/open_messages.h"
#include "playback/stream_major_type.h"
#include "playback/video_placement.h"

using Microsoft::WRL::ComPtr;

namespace playback {

namespace {

// A path goes to COM as a NUL-terminated string, an empty one as a null pointer.
const wchar_t* PathOrNull(const std::wstring& path) {
    return path.empty() ? nullptr : path.c_str();
}

void AskForFile(FileDialog& dialog, const wchar_t* title, std::wstring& name) {
    dialog.SetTitle(title);
    if (dialog.Execute()) name = dialog.FileName();
}

void AddToGraph(IGraphBuilder* graph, IBaseFilter* filter, const wchar_t* name) {
    if (filter) graph->AddFilter(filter, name);
}

}  // namespace

void RunOpenCommand(PlaybackSession& session, FileDialog& dialog, HWND panel,
                    MessageSink& messages) {
    DropGraph(session);
    CreateFilterGraph(session.FGraphBuilder);
    CreateCaptureGraphBuilder(session.FCaptureGraphBuilder);
    if (!session.FGraphBuilder) {
        messages.ShowMessage(kNoFilterGraphMessage);
        return;
    }
    if (!session.FCaptureGraphBuilder) {
        messages.ShowMessage(kNoCaptureGraphBuilderMessage);
        return;
    }
    // The dialogs run a message loop, in which the window can close (its handler drops
    // the session's graph): the command keeps its own references to what it works on,
    // and ends once the session no longer holds this graph.
    const ComPtr<IGraphBuilder> graph = session.FGraphBuilder;
    const ComPtr<ICaptureGraphBuilder2> builder = session.FCaptureGraphBuilder;
    const auto replaced = [&] { return session.FGraphBuilder != graph; };
    builder->SetFiltergraph(graph.Get());

    AskForFile(dialog, L"Выберите видео файл", session.VideoFileName);
    if (replaced()) return;
    session.fl_SrcFile.Reset();
    // Without a path there is no source: Windows' graph manager refuses a null path,
    // Wine's dereferences it.
    if (!session.VideoFileName.empty()) {
        graph->AddSourceFilter(session.VideoFileName.c_str(), L"",
                               session.fl_SrcFile.GetAddressOf());
    }

    CreateSubtitleFilter(session.FDirectVobSub);
    AddToGraph(graph.Get(), session.FDirectVobSub.Get(), L"DirectVobSub");

    AskForFile(dialog, L"Выберите файл субтитров", session.SubtitleFileName);
    if (replaced()) return;
    const ComPtr<IDirectVobSub> vobSub = QueryDirectVobSub(session.FDirectVobSub.Get());
    if (!vobSub) {
        messages.ShowMessage(kNoSubtitleFilterMessage);
        return;
    }
    vobSub->put_FileName(PathOrNull(session.SubtitleFileName));

    CreateAudioRenderer(session.FAudioRender);
    AddToGraph(graph.Get(), session.FAudioRender.Get(), L"DirectSound Audio Renderer");
    CreateVideoRenderer(session.FVideoRender);
    AddToGraph(graph.Get(), session.FVideoRender.Get(), L"Video Renderer");

    // The capture graph builder crashes on an empty source; without one the first
    // stretch cannot connect anyway.
    if (!session.fl_SrcFile) {
        messages.ShowMessage(kSourceStretchMessage);
        return;
    }
    const GUID sourceType = FirstStretchMajorType(session.VideoFileName, session.fl_SrcFile.Get());
    if (FAILED(builder->RenderStream(nullptr, &sourceType, session.fl_SrcFile.Get(), nullptr,
                                     session.FDirectVobSub.Get()))) {
        messages.ShowMessage(kSourceStretchMessage);
        return;
    }
    // Only audio can reach the audio renderer; asking for it keeps the builder from
    // picking the subtitle filter's unconnected output pin first.
    if (FAILED(builder->RenderStream(nullptr, &MEDIATYPE_Audio, session.fl_SrcFile.Get(), nullptr,
                                     session.FAudioRender.Get()))) {
        messages.ShowMessage(kAudioStretchMessage);
        return;
    }
    if (FAILED(builder->RenderStream(nullptr, &MEDIATYPE_Video, session.FDirectVobSub.Get(),
                                     nullptr, session.FVideoRender.Get()))) {
        messages.ShowMessage(kVideoStretchMessage);
        return;
    }
    PlaceVideoAndRun(session, panel, messages);
}

}  // namespace playback
