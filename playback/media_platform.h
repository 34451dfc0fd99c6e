// The DirectShow objects and the subtitle filter that playback uses: their class
// and interface identifiers, their creation with the class context each one is
// created in, and the queries made of them.
#pragma once

#include <stdexcept>

#include <dshow.h>
#include <wrl/client.h>

#include "subtitle_filter/direct_vob_sub.h"

namespace playback {

// The identifiers the SDK publishes are used as they are: CLSID_FilterGraph,
// CLSID_CaptureGraphBuilder2, CLSID_AudioRender, CLSID_VideoMixingRenderer,
// CLSID_VideoRenderer, IID_IGraphBuilder, IID_ICaptureGraphBuilder2, IID_IBaseFilter,
// IID_IMediaControl, IID_IVideoWindow, MEDIATYPE_Video, MEDIATYPE_Stream,
// MEDIATYPE_Audio. The subtitle filter's class is the third party's own.

// DirectVobSub {93A22E7A-5091-45EF-BA61-6DA26156A5D0}
inline constexpr CLSID CLSID_DirectVobSub = {
    0x93A22E7A, 0x5091, 0x45EF, {0xBA, 0x61, 0x6D, 0xA2, 0x61, 0x56, 0xA5, 0xD0}};

// The graph manager and the capture graph builder are in-process servers only;
// the filters may also come from an in-process handler.
inline constexpr DWORD kGraphClassContext = CLSCTX_INPROC_SERVER;
inline constexpr DWORD kFilterClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Raised when the subtitle filter does not answer for its control interface.
class InterfaceNotSupported : public std::runtime_error {
  public:
    InterfaceNotSupported() : std::runtime_error("Interface not supported") {}
};

// Each creation clears its out reference first and leaves it empty on failure.
HRESULT CreateFilterGraph(Microsoft::WRL::ComPtr<IGraphBuilder>& graph);
HRESULT CreateCaptureGraphBuilder(Microsoft::WRL::ComPtr<ICaptureGraphBuilder2>& builder);
// The registered DirectVobSub class where there is one; the program's own filter,
// created in-process, where the class is not registered or cannot be created.
HRESULT CreateSubtitleFilter(Microsoft::WRL::ComPtr<IBaseFilter>& filter);
HRESULT CreateAudioRenderer(Microsoft::WRL::ComPtr<IBaseFilter>& renderer);
// The Video Mixing Renderer; under Wine the GDI Video Renderer, since Wine cannot
// present the mixing renderer's picture inside a child window.
HRESULT CreateVideoRenderer(Microsoft::WRL::ComPtr<IBaseFilter>& renderer);

// True when ntdll exports wine_get_version.
bool RunningOnWine();

// The graph manager's control and window interfaces; results unread by the caller.
HRESULT QueryMediaControl(IGraphBuilder* graph, Microsoft::WRL::ComPtr<IMediaControl>& control);
HRESULT QueryVideoWindow(IGraphBuilder* graph, Microsoft::WRL::ComPtr<IVideoWindow>& window);

// The strict query of the subtitle filter: an empty filter gives an empty result
// and nothing is called; any answer but exactly S_OK throws InterfaceNotSupported.
Microsoft::WRL::ComPtr<IDirectVobSub> QueryDirectVobSub(IBaseFilter* filter);

}  // namespace playback
