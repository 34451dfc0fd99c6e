#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "subtitle_filter/enumerators.h"
#include "subtitle_filter/filter.h"
#include "subtitle_filter/frame_copy.h"

namespace subtitle_filter {

namespace {

constexpr wchar_t kInputName[] = L"In";

}  // namespace

void CopyName(const wchar_t* name, wchar_t* buffer, std::size_t capacity) {
    const std::size_t length = std::min(std::wcslen(name), capacity - 1);
    std::wmemcpy(buffer, name, length);
    buffer[length] = L'\0';
}

HRESULT CopyPinId(const wchar_t* name, LPWSTR* id) {
    if (!id) return E_POINTER;
    const std::size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name, bytes);
    return S_OK;
}

STDMETHODIMP InputPin::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (riid == IID_IMemInputPin) {
        *object = static_cast<IMemInputPin*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) InputPin::AddRef() { return filter_.AddRef(); }
STDMETHODIMP_(ULONG) InputPin::Release() { return filter_.Release(); }

STDMETHODIMP InputPin::Connect(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

STDMETHODIMP InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (!connector || !type) return E_POINTER;
    std::lock_guard guard(filter_.lock_);
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION direction{};
    if (FAILED(connector->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
        return VFW_E_INVALID_DIRECTION;
    if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    const auto format = DescribeVideoType(*type);
    connected_ = connector;
    type_ = MediaType(*type);
    format_ = *format;
    usable_ = true;
    filter_.InputFormatChanged();
    filter_.SetFrameRate(format_.avgTimePerFrame);
    return S_OK;
}

STDMETHODIMP InputPin::Disconnect() {
    std::lock_guard guard(filter_.lock_);
    if (filter_.state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!connected_) return S_FALSE;
    connected_.Reset();
    allocator_.Reset();
    type_.Clear();
    format_ = VideoFormat{};
    usable_ = false;
    repacked_ = {};
    return S_OK;
}

STDMETHODIMP InputPin::ConnectedTo(IPin** pin) {
    if (!pin) return E_POINTER;
    std::lock_guard guard(filter_.lock_);
    *pin = connected_.Get();
    if (!*pin) return VFW_E_NOT_CONNECTED;
    (*pin)->AddRef();
    return S_OK;
}

STDMETHODIMP InputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    std::lock_guard guard(filter_.lock_);
    *type = AM_MEDIA_TYPE{};
    if (!connected_) return VFW_E_NOT_CONNECTED;
    return type_.CopyTo(*type) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP InputPin::QueryPinInfo(PIN_INFO* info) {
    if (!info) return E_POINTER;
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = PINDIR_INPUT;
    CopyName(kInputName, info->achName, MAX_PIN_NAME);
    return S_OK;
}

STDMETHODIMP InputPin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction) return E_POINTER;
    *direction = PINDIR_INPUT;
    return S_OK;
}

STDMETHODIMP InputPin::QueryId(LPWSTR* id) { return CopyPinId(kInputName, id); }

STDMETHODIMP InputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
    if (!type) return E_POINTER;
    const auto format = DescribeVideoType(*type);
    if (!format) return S_FALSE;
    std::lock_guard guard(filter_.lock_);
    // Once the output is connected, a new input must still fill the output's frames.
    if (filter_.output_.connected_) {
        const auto& out = filter_.output_.format_.layout;
        if (!CanCopy(format->layout, out) || format->layout.width != out.width ||
            format->layout.height != out.height)
            return S_FALSE;
    }
    return S_OK;
}

STDMETHODIMP InputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types) return E_POINTER;
    // No preference: upstream proposes, QueryAccept decides.
    *types = new (std::nothrow) MediaTypeEnumerator(static_cast<IBaseFilter*>(&filter_), {});
    return *types ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP InputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

STDMETHODIMP InputPin::EndOfStream() {
    std::lock_guard stream(filter_.streamLock_);
    if (flushing_) return S_FALSE;
    endOfStream_ = true;
    Microsoft::WRL::ComPtr<IPin> downstream = filter_.output_.connected_;
    return downstream ? downstream->EndOfStream() : S_OK;
}

STDMETHODIMP InputPin::BeginFlush() {
    Microsoft::WRL::ComPtr<IPin> downstream;
    {
        std::lock_guard guard(filter_.lock_);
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
    endOfStream_ = false;
    flushing_ = false;
    return hr;
}

STDMETHODIMP InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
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

STDMETHODIMP InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

STDMETHODIMP InputPin::Receive(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    if (flushing_) return S_FALSE;
    if (filter_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
    if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
    std::lock_guard stream(filter_.streamLock_);
    if (flushing_) return S_FALSE;
    if (filter_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
    return filter_.Deliver(sample);
}

STDMETHODIMP InputPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    HRESULT hr = S_OK;
    while (*processed < count) {
        hr = Receive(samples[*processed]);
        if (hr != S_OK) break;
        ++*processed;
    }
    return hr;
}

STDMETHODIMP InputPin::ReceiveCanBlock() { return S_OK; }

}  // namespace subtitle_filter
