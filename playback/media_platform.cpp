/*
 * Creates the COM objects used in playback and queries interfaces from them, handing the results
 * back in ComPtr references. The creations share one template around CoCreateInstance, so COM must
 * already be initialised on the calling thread. The graph queries report failure by HRESULT, the
 * subtitle control query by exception.
 */
#include "playback/media_platform.h"

#include "subtitle_filter/subtitle_filter.h"

using Microsoft::WRL::ComPtr;

namespace playback {

namespace {

// The cast to void** removes type checking, so iid must be the identifier of T itself. An object
// that out already holds is released before the call.
template <typename T>
HRESULT Create(REFCLSID clsid, DWORD context, REFIID iid, ComPtr<T>& out) {
    return CoCreateInstance(clsid, nullptr, context, iid,
                            reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
}

}  // namespace

HRESULT CreateFilterGraph(ComPtr<IGraphBuilder>& graph) {
    return Create(CLSID_FilterGraph, kGraphClassContext, IID_IGraphBuilder, graph);
}

HRESULT CreateCaptureGraphBuilder(ComPtr<ICaptureGraphBuilder2>& builder) {
    return Create(CLSID_CaptureGraphBuilder2, kGraphClassContext, IID_ICaptureGraphBuilder2,
                  builder);
}

HRESULT CreateSubtitleFilter(ComPtr<IBaseFilter>& filter) {
    // The fallback also runs when creation reports success but leaves filter empty.
    if (SUCCEEDED(Create(CLSID_DirectVobSub, kFilterClassContext, IID_IBaseFilter, filter)) &&
        filter) {
        return S_OK;
    }
    return subtitle_filter::CreateSubtitleFilter(
        IID_IBaseFilter, reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
}

HRESULT CreateAudioRenderer(ComPtr<IBaseFilter>& renderer) {
    return Create(CLSID_AudioRender, kFilterClassContext, IID_IBaseFilter, renderer);
}

HRESULT CreateVideoRenderer(ComPtr<IBaseFilter>& renderer) {
    const CLSID& clsid = RunningOnWine() ? CLSID_VideoRenderer : CLSID_VideoMixingRenderer;
    return Create(clsid, kFilterClassContext, IID_IBaseFilter, renderer);
}

bool RunningOnWine() {
    // GetModuleHandleW adds no reference to the module, so there is nothing to free.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

HRESULT QueryMediaControl(IGraphBuilder* graph, ComPtr<IMediaControl>& control) {
    // Emptied before the null check, so a failed query cannot leave an earlier graph's interface
    // behind.
    control.Reset();
    if (!graph) return E_POINTER;
    return graph->QueryInterface(IID_IMediaControl,
                                 reinterpret_cast<void**>(control.GetAddressOf()));
}

HRESULT QueryVideoWindow(IGraphBuilder* graph, ComPtr<IVideoWindow>& window) {
    window.Reset();
    if (!graph) return E_POINTER;
    return graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window.GetAddressOf()));
}

ComPtr<IDirectVobSub> QueryDirectVobSub(IBaseFilter* filter) {
    ComPtr<IDirectVobSub> control;
    if (!filter) return control;
    // S_FALSE would pass SUCCEEDED but throws here; control releases whatever it holds as the
    // stack unwinds.
    if (filter->QueryInterface(IID_IDirectVobSub,
                               reinterpret_cast<void**>(control.GetAddressOf())) != S_OK) {
        // A success code other than S_OK may still have handed out a reference.
        throw InterfaceNotSupported();
    }
    return control;
}

}  // namespace playback
