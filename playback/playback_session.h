// The process-wide record of the playback objects: one counted reference on each
// media object of the current graph, and the two file names the user last chose.
#pragma once

#include <string>

#include <dshow.h>
#include <wrl/client.h>

struct PlaybackSession {
    Microsoft::WRL::ComPtr<IGraphBuilder> FGraphBuilder;
    Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> FCaptureGraphBuilder;
    Microsoft::WRL::ComPtr<IMediaControl> FMediaControl;
    Microsoft::WRL::ComPtr<IVideoWindow> FVideoWindow;
    Microsoft::WRL::ComPtr<IBaseFilter> FDirectVobSub;
    Microsoft::WRL::ComPtr<IBaseFilter> FAudioRender;
    Microsoft::WRL::ComPtr<IBaseFilter> FVideoRender;
    Microsoft::WRL::ComPtr<IBaseFilter> fl_SrcFile;
    std::wstring VideoFileName;
    std::wstring SubtitleFileName;
};

// Releases the current graph's references, all but the source filter's (the next
// Open replaces that one just before it adds a new source): the controls, the
// renderers and the subtitle filter, the builders last. Used before building a new
// graph and when the main window closes.
void DropGraph(PlaybackSession& session);

// Releases all eight references in the order of the record, then empties both
// file names. Run once at program end, before COM is uninitialised.
void Clear(PlaybackSession& session);

// The one session of the program. It is cleared explicitly at program end, while
// COM is still initialised; its static destructor then finds nothing to release.
extern PlaybackSession Playback;
