/*
 * Connects the filter's output to a renderer and passes requests back upstream. Connect tries
 * types one at a time through TryConnect, which has the receiving pin accept the type and then
 * agrees on an allocator with NegotiateAllocator; after a failure ClearConnection leaves the pin
 * unconnected again, ready for the next type. What is offered or accepted follows from the input
 * pin's current format, so the input has to be connected first. Seeking, and quality messages when
 * no sink is set, go to the pin feeding the input.
 */
#include <algorithm>
#include <cwchar>
#include <new>

#include "subtitle_filter/filter.h"
#include "subtitle_filter/frame_copy.h"
#include "win/com_boundary.h"
#include "win/list_enumerator.h"

namespace subtitle_filter {

using frames::PixelFormat;
using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kOutputName[] = L"Out";

// A partial type given to Connect: every field it sets must match.
bool Matches(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& offered) {
    // GUID_NULL is the wildcard: a type that sets only the video major type matches whatever is
    // offered, while one that also asks for RGB32 leaves just the RGB32 type.
    if (wanted.majortype != GUID_NULL && wanted.majortype != offered.majortype) return false;
    if (wanted.subtype != GUID_NULL && wanted.subtype != offered.subtype) return false;
    if (wanted.formattype != GUID_NULL && wanted.formattype != offered.formattype) return false;
    return true;
}

// Connect tries such a type alone; anything less only narrows OfferedTypes. The format block is
// required too, since the frame's size and stride are read from it.
bool FullySpecified(const AM_MEDIA_TYPE& type) {
    return type.majortype != GUID_NULL && type.subtype != GUID_NULL &&
           type.formattype != GUID_NULL && type.pbFormat && type.cbFormat > 0;
}

}  // namespace

OutputPin::OutputPin(SubtitleFilter& filter)
    : OutputPinBase(filter, kOutputName, filter.lock_), filter_(filter) {}

// Empty until the input is connected with a format the filter can read. The order is the
// preference, as Connect stops at the first type that works: an NV12 input offers NV12, then
// RGB32, and an RGB32 input offers RGB32 alone.
std::vector<MediaType> OutputPin::OfferedTypes() {
    std::vector<MediaType> types;
    const InputPin& input = filter_.input_;
    if (!input.connected_ || !input.usable_) return types;
    const auto& in = input.format_.layout;
    const REFERENCE_TIME frameTime = input.format_.avgTimePerFrame;
    // The input's own format where a renderer takes it (I420 as YV12, which no
    // renderer refuses), packed rows; RGB32 for renderers that take only RGB.
    // Converting here rather than reconnecting the input to RGB32: Wine's
    // splitter converting 1080p itself took 1.5 to 2 times as long.
    const PixelFormat same = in.format == PixelFormat::I420 ? PixelFormat::Yv12 : in.format;
    types.push_back(MakeVideoType(same, in.width, in.height, frameTime));
    if (same != PixelFormat::Rgb32)
        types.push_back(MakeVideoType(PixelFormat::Rgb32, in.width, in.height, frameTime));
    return types;
}

// Accepts more than OfferedTypes lists, such as a wider stride, as long as frames can be copied
// into it. Width and height must equal the input's, so a type asking for a scaled picture is
// refused.
bool OutputPin::CanProduce(const AM_MEDIA_TYPE& type) {
    const InputPin& input = filter_.input_;
    if (!input.connected_ || !input.usable_) return false;
    const auto format = DescribeVideoType(type);
    if (!format) return false;
    const auto& in = input.format_.layout;
    return CanCopy(in, format->layout) && format->layout.width == in.width &&
           format->layout.height == in.height;
}

void OutputPin::ClearConnection() {
    connected_.Reset();
    connectedInput_.Reset();
    allocator_.Reset();
    type_.Clear();
    format_ = VideoFormat{};
}

// Needs the filter's lock held and the pin unconnected. It leaves the connection either complete
// or empty, so that Connect can go on to the next type.
HRESULT OutputPin::TryConnect(IPin* receivePin, const MediaType& type) {
    const auto format = DescribeVideoType(type.get());
    if (!format) return VFW_E_TYPE_NOT_ACCEPTED;
    // The receiving pin may ask about the connection while accepting it.
    connected_ = receivePin;
    type_ = type;
    format_ = *format;
    HRESULT hr = receivePin->ReceiveConnection(this, &type.get());
    if (FAILED(hr)) {
        ClearConnection();
        return hr;
    }
    ComPtr<IMemInputPin> input;
    hr = receivePin->QueryInterface(IID_PPV_ARGS(&input));
    if (SUCCEEDED(hr)) hr = NegotiateAllocator(input.Get(), *format);
    if (FAILED(hr)) {
        // The receiving pin has already accepted by now, so it must be disconnected as well;
        // otherwise it would stay tied to this pin and could refuse the next type as already
        // connected.
        receivePin->Disconnect();
        ClearConnection();
        return hr;
    }
    // Deliver refuses samples while this is null, so it is set only once an allocator is agreed.
    connectedInput_ = input;
    return S_OK;
}

HRESULT OutputPin::NegotiateAllocator(IMemInputPin* input, const VideoFormat& format) {
    ALLOCATOR_PROPERTIES wanted{};
    // The result is not checked: a pin without requirements leaves the zeros, which the lines
    // below turn into two buffers of one frame with an alignment of 1. A packed 1920x1080 YV12
    // frame takes 1920 * 1080 * 3 / 2 = 3110400 bytes.
    input->GetAllocatorRequirements(&wanted);
    ALLOCATOR_PROPERTIES properties{};
    // Two buffers: one shown by the renderer while the next frame is copied.
    properties.cBuffers = std::max<long>(wanted.cBuffers, 2);
    properties.cbBuffer = std::max<long>(wanted.cbBuffer, static_cast<long>(format.frameSize));
    properties.cbAlign = std::max<long>(wanted.cbAlign, 1);
    properties.cbPrefix = wanted.cbPrefix;

    // The renderer's allocator where it has one (it may then change the layout
    // through a type attached to a sample), the filter's own otherwise.
    ComPtr<IMemAllocator> candidates[2];
    input->GetAllocator(candidates[0].GetAddressOf());
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                     IID_PPV_ARGS(&candidates[1]));
    HRESULT hr = VFW_E_NO_ALLOCATOR;
    // A pointer left null is skipped. When none works, the error returned is that of the last
    // allocator tried.
    for (auto& allocator : candidates) {
        if (!allocator) continue;
        ALLOCATOR_PROPERTIES actual{};
        hr = allocator->SetProperties(&properties, &actual);
        // SetProperties can succeed with buffers smaller than asked for, so the size it reports is
        // what counts: Deliver needs room for a whole frame.
        if (SUCCEEDED(hr) && actual.cbBuffer < format.frameSize) hr = VFW_E_SIZENOTSET;
        if (SUCCEEDED(hr)) hr = input->NotifyAllocator(allocator.Get(), FALSE);
        if (SUCCEEDED(hr)) {
            allocator_ = allocator;
            return S_OK;
        }
    }
    return hr;
}

STDMETHODIMP OutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
    return win::Guarded([&]() -> HRESULT {
        if (!receivePin) return E_POINTER;
        // Held for the whole attempt. The receiving pin may call back on this thread, into
        // QueryAccept for one, which locks again, so the lock has to be recursive.
        std::lock_guard guard(filter_.lock_);
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        if (!filter_.input_.connected_) return VFW_E_NO_ACCEPTABLE_TYPES;

        if (type && FullySpecified(*type)) {
            if (!CanProduce(*type)) return VFW_E_TYPE_NOT_ACCEPTED;
            return TryConnect(receivePin, MediaType(*type));
        }
        // QueryAccept is not asked: the mixing renderer says yes to types it then
        // refuses in ReceiveConnection, so each type is simply tried.
        HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
        for (const MediaType& offered : OfferedTypes()) {
            if (type && !Matches(*type, offered.get())) continue;
            const HRESULT hr = TryConnect(receivePin, offered);
            if (SUCCEEDED(hr)) return hr;
            last = hr;
        }
        // General refusals are reported as no acceptable type; a more specific error from the last
        // attempt, such as VFW_E_NO_ALLOCATOR, reaches the caller.
        return last == VFW_E_TYPE_NOT_ACCEPTED || last == E_FAIL ? VFW_E_NO_ACCEPTABLE_TYPES : last;
    });
}

STDMETHODIMP OutputPin::Disconnect() {
    std::lock_guard guard(filter_.lock_);
    if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    // Comes before ClearConnection, which drops the pointer.
    if (allocator_) allocator_->Decommit();
    ClearConnection();
    return S_OK;
}

STDMETHODIMP OutputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::lock_guard guard(filter_.lock_);
    return CanProduce(*type) ? S_OK : S_FALSE;
}

STDMETHODIMP OutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    *types = nullptr;
    return win::Guarded([&] {
        std::lock_guard guard(filter_.lock_);
        return win::NewEnumerator<win::MediaTypeEnumerator>(static_cast<IBaseFilter*>(&filter_),
                                                            OfferedTypes(), types);
    });
}

STDMETHODIMP OutputPin::Notify(IBaseFilter* sender, Quality quality) {
    ComPtr<IQualityControl> sink;
    ComPtr<IPin> upstream;
    {
        // Held only while copying the pointers, so that no other filter is called under it; the
        // copies keep both objects alive if the pin is disconnected meanwhile.
        std::lock_guard guard(filter_.lock_);
        sink = qualitySink_;
        upstream = filter_.input_.connected_;
    }
    // A sink set through SetSink comes first and gets the original sender; further upstream, this
    // filter is named as the sender instead.
    if (sink) return sink->Notify(sender, quality);
    // The filter cannot go faster itself: the source may drop frames.
    if (upstream && SUCCEEDED(upstream.As(&sink))) return sink->Notify(&filter_, quality);
    return E_FAIL;
}

STDMETHODIMP OutputPin::SetSink(IQualityControl* sink) {
    std::lock_guard guard(filter_.lock_);
    qualitySink_ = sink;
    return S_OK;
}

// Null when the input is unconnected or the pin feeding it has no IMediaSeeking; the forwarding
// methods answer VFW_E_NOT_CONNECTED in both cases.
ComPtr<IMediaSeeking> OutputPin::UpstreamSeeking() {
    ComPtr<IPin> upstream;
    {
        std::lock_guard guard(filter_.lock_);
        upstream = filter_.input_.connected_;
    }
    ComPtr<IMediaSeeking> seeking;
    if (upstream) upstream.As(&seeking);
    return seeking;
}

// Every IMediaSeeking call goes to the pin feeding the filter, which knows the
// stream; the filter neither changes times nor the rate.
#define SUBPLAYER_FORWARD_SEEKING(call)                      \
    const ComPtr<IMediaSeeking> seeking = UpstreamSeeking(); \
    if (!seeking) return VFW_E_NOT_CONNECTED;                \
    return seeking->call

// The macro declares a local and returns, so it has to be the whole body of a method.
STDMETHODIMP OutputPin::GetCapabilities(DWORD* capabilities) {
    SUBPLAYER_FORWARD_SEEKING(GetCapabilities(capabilities));
}
STDMETHODIMP OutputPin::CheckCapabilities(DWORD* capabilities) {
    SUBPLAYER_FORWARD_SEEKING(CheckCapabilities(capabilities));
}
STDMETHODIMP OutputPin::IsFormatSupported(const GUID* format) {
    SUBPLAYER_FORWARD_SEEKING(IsFormatSupported(format));
}
STDMETHODIMP OutputPin::QueryPreferredFormat(GUID* format) {
    SUBPLAYER_FORWARD_SEEKING(QueryPreferredFormat(format));
}
STDMETHODIMP OutputPin::GetTimeFormat(GUID* format) {
    SUBPLAYER_FORWARD_SEEKING(GetTimeFormat(format));
}
STDMETHODIMP OutputPin::IsUsingTimeFormat(const GUID* format) {
    SUBPLAYER_FORWARD_SEEKING(IsUsingTimeFormat(format));
}
STDMETHODIMP OutputPin::SetTimeFormat(const GUID* format) {
    SUBPLAYER_FORWARD_SEEKING(SetTimeFormat(format));
}
STDMETHODIMP OutputPin::GetDuration(LONGLONG* duration) {
    SUBPLAYER_FORWARD_SEEKING(GetDuration(duration));
}
STDMETHODIMP OutputPin::GetStopPosition(LONGLONG* stop) {
    SUBPLAYER_FORWARD_SEEKING(GetStopPosition(stop));
}
STDMETHODIMP OutputPin::GetCurrentPosition(LONGLONG* current) {
    SUBPLAYER_FORWARD_SEEKING(GetCurrentPosition(current));
}
STDMETHODIMP OutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                          LONGLONG source, const GUID* sourceFormat) {
    SUBPLAYER_FORWARD_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}
STDMETHODIMP OutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                     DWORD stopFlags) {
    SUBPLAYER_FORWARD_SEEKING(SetPositions(current, currentFlags, stop, stopFlags));
}
STDMETHODIMP OutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    SUBPLAYER_FORWARD_SEEKING(GetPositions(current, stop));
}
STDMETHODIMP OutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    SUBPLAYER_FORWARD_SEEKING(GetAvailable(earliest, latest));
}
STDMETHODIMP OutputPin::SetRate(double rate) { SUBPLAYER_FORWARD_SEEKING(SetRate(rate)); }
STDMETHODIMP OutputPin::GetRate(double* rate) { SUBPLAYER_FORWARD_SEEKING(GetRate(rate)); }
STDMETHODIMP OutputPin::GetPreroll(LONGLONG* preroll) {
    SUBPLAYER_FORWARD_SEEKING(GetPreroll(preroll));
}

#undef SUBPLAYER_FORWARD_SEEKING

}  // namespace subtitle_filter
