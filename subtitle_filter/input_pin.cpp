/*
 * Takes the upstream connection, checks its media type and passes samples, end of stream, flushes
 * and segments on towards the output pin. Connecting fills type_ and format_ through
 * DescribeVideoType, and disconnecting empties them; both need a stopped filter. The filter's
 * lock_ guards connection and format, while streamLock_ is held for the whole of a sample's
 * delivery. flushing_ and endOfStream_ decide whether Receive takes a sample: BeginFlush and
 * EndOfStream set them and EndFlush clears both.
 */
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "subtitle_filter/filter.h"
#include "subtitle_filter/frame_copy.h"
#include "win/com_boundary.h"
#include "win/list_enumerator.h"

namespace subtitle_filter {

namespace {

constexpr wchar_t kInputName[] = L"In";

}  // namespace

InputPin::InputPin(SubtitleFilter& filter)
    : InputPinBase(filter, kInputName, filter.lock_), filter_(filter) {}

STDMETHODIMP InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    return win::Guarded([&]() -> HRESULT {
        if (!connector || !type) return E_POINTER;
        std::lock_guard guard(filter_.lock_);
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
        PIN_DIRECTION direction{};
        if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
            return VFW_E_INVALID_DIRECTION;
        // QueryAccept takes lock_ again on this same thread, so lock_ has to be a recursive mutex.
        if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        // QueryAccept has just returned S_OK, which needs a successful DescribeVideoType of the
        // same type, so format holds a value and is dereferenced below without a check.
        const auto format = DescribeVideoType(*type);
        connected_ = connector;
        type_ = MediaType(*type);
        format_ = *format;
        usable_ = true;
        filter_.InputFormatChanged();
        filter_.SetFrameRate(format_.avgTimePerFrame);
        return S_OK;
    });
}

STDMETHODIMP InputPin::Disconnect() {
    std::lock_guard guard(filter_.lock_);
    if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected pin is no error: S_FALSE says there was nothing to do.
    if (!connected_) return S_FALSE;
    connected_.Reset();
    allocator_.Reset();
    type_.Clear();
    format_ = VideoFormat{};
    usable_ = false;
    repacked_ = {};
    return S_OK;
}

STDMETHODIMP InputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    const auto format = DescribeVideoType(*type);
    if (!format) return S_FALSE;
    std::lock_guard guard(filter_.lock_);
    // Once the output is connected, a new input must still fill the output's frames.
    if (filter_.output_.connected_) {
        // CanCopy alone is not enough: width and height must also equal the output's, since its
        // format was settled when it connected.
        const auto& out = filter_.output_.format_.layout;
        if (!CanCopy(format->layout, out) || format->layout.width != out.width ||
            format->layout.height != out.height)
            return S_FALSE;
    }
    return S_OK;
}

STDMETHODIMP InputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    // No preference: upstream proposes, QueryAccept decides.
    return win::NewEnumerator<win::MediaTypeEnumerator>(static_cast<IBaseFilter*>(&filter_),
                                                        std::vector<MediaType>{}, types);
}

STDMETHODIMP InputPin::EndOfStream() {
    // Waits for a Receive in progress, so downstream hears of the end only after the last sample
    // has been handed on.
    std::lock_guard stream(filter_.streamLock_);
    if (flushing_) return S_FALSE;
    // From here Receive answers VFW_E_SAMPLE_REJECTED_EOS, until EndFlush clears the flag.
    endOfStream_ = true;
    Microsoft::WRL::ComPtr<IPin> downstream = filter_.output_.connected_;
    return downstream ? downstream->EndOfStream() : S_OK;
}

STDMETHODIMP InputPin::BeginFlush() {
    // Holds its own reference, so the downstream pin stays alive for the call made after the lock
    // is released.
    Microsoft::WRL::ComPtr<IPin> downstream;
    {
        std::lock_guard guard(filter_.lock_);
        // Set before downstream is told, so that samples arriving during the flush are already
        // turned away.
        flushing_ = true;
        downstream = filter_.output_.connected_;
    }
    // Downstream releases its samples, which frees a Receive blocked on them. The
    // lock is not held meanwhile: that Receive may need it on its way out.
    return downstream ? downstream->BeginFlush() : S_OK;
}

STDMETHODIMP InputPin::EndFlush() {
    Microsoft::WRL::ComPtr<IPin> downstream;
    {
        std::lock_guard guard(filter_.lock_);
        downstream = filter_.output_.connected_;
    }
    // Any Receive still running has seen the flag and returns at once.
    { std::lock_guard stream(filter_.streamLock_); }
    const HRESULT hr = downstream ? downstream->EndFlush() : S_OK;
    // The flags fall only after downstream has ended its own flush; cleared earlier, a new sample
    // could reach a pin that is still flushing.
    endOfStream_ = false;
    flushing_ = false;
    return hr;
}

STDMETHODIMP InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // Only the start is kept here; stop and rate are just passed on.
    segmentStart_ = start;
    Microsoft::WRL::ComPtr<IPin> downstream;
    {
        std::lock_guard guard(filter_.lock_);
        downstream = filter_.output_.connected_;
    }
    return downstream ? downstream->NewSegment(start, stop, rate) : S_OK;
}

STDMETHODIMP InputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    // Upstream's own allocator is taken: its frames are only read here.
    return VFW_E_NO_ALLOCATOR;
}

STDMETHODIMP InputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    if (!allocator) return E_POINTER;
    std::lock_guard guard(filter_.lock_);
    allocator_ = allocator;
    readOnly_ = readOnly != FALSE;
    return S_OK;
}

STDMETHODIMP InputPin::Receive(IMediaSample* sample) {
    return win::Guarded([&]() -> HRESULT {
        if (!sample) return E_POINTER;
        // These first checks run without streamLock_, so a call made during a flush returns at
        // once and does not queue behind the sample being delivered.
        if (flushing_) return S_FALSE;
        if (filter_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
        if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
        std::lock_guard stream(filter_.streamLock_);
        // Asked again because a flush or a stop may have come while this thread waited for
        // streamLock_.
        if (flushing_) return S_FALSE;
        if (filter_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
        return filter_.Deliver(sample);
    });
}

// S_OK means that Receive may block: it waits for streamLock_ and then for the delivery itself.
STDMETHODIMP InputPin::ReceiveCanBlock() { return S_OK; }

}  // namespace subtitle_filter
