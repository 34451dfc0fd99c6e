// What every DirectShow pin of the program and its tests answers alike: its filter,
// direction, name and id, and the pin and media type of its connection.
#pragma once

#include <dshow.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "win/com_object.h"
#include "win/com_ref.h"
#include "win/media_type.h"

namespace win {

// Copies a name into a fixed buffer of `capacity` characters, cut to fit.
inline void CopyName(const wchar_t* name, wchar_t* buffer, std::size_t capacity) {
    const std::size_t length = std::min(std::wcslen(name), capacity - 1);
    std::wmemcpy(buffer, name, length);
    buffer[length] = L'\0';
}

// A pin's name as QueryId hands it out (CoTaskMemAlloc'ed).
inline HRESULT CopyPinId(const wchar_t* name, LPWSTR* id) {
    if (!id) return E_POINTER;
    const std::size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (!*id) return E_OUTOFMEMORY;
    std::memcpy(*id, name, bytes);
    return S_OK;
}

// A pin counting on its filter. The connection (`connected_`, `type_`) is guarded
// by `lock_`, the filter's; a derived pin sets it as it connects and disconnects.
template <typename Derived, typename... Interfaces>
class PinBase : public ComPart<Derived, IPin, Interfaces...> {
  public:
    PinBase(IBaseFilter& filter, PIN_DIRECTION direction, const wchar_t* name,
            std::recursive_mutex& lock)
        : ComPart<Derived, IPin, Interfaces...>(filter),
          owner_(filter),
          lock_(lock),
          direction_(direction),
          name_(name) {}

    STDMETHODIMP ConnectedTo(IPin** pin) override {
        if (!pin) return E_POINTER;
        std::lock_guard guard(lock_);
        *pin = Connected() ? connected_.Get() : nullptr;
        if (!*pin) return VFW_E_NOT_CONNECTED;
        (*pin)->AddRef();
        return S_OK;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override {
        if (!type) return E_POINTER;
        std::lock_guard guard(lock_);
        *type = AM_MEDIA_TYPE{};
        if (!connected_) return VFW_E_NOT_CONNECTED;
        return ConnectionType().CopyTo(*type) ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
        if (!info) return E_POINTER;
        info->pFilter = &owner_;
        owner_.AddRef();
        info->dir = direction_;
        CopyName(name_, info->achName, MAX_PIN_NAME);
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
        if (!direction) return E_POINTER;
        *direction = direction_;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override { return CopyPinId(name_, id); }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

  protected:
    ~PinBase() = default;
    // Whether ConnectedTo names the peer; an output pin may say no until the
    // peer took its allocator.
    virtual bool Connected() const { return connected_ != nullptr; }
    // The type ConnectionMediaType reports.
    virtual const MediaType& ConnectionType() const { return type_; }

    IBaseFilter& owner_;
    std::recursive_mutex& lock_;
    ComPtr<IPin> connected_;
    MediaType type_;

  private:
    const PIN_DIRECTION direction_;
    const wchar_t* const name_;
};

// An input pin: upstream connects to it and hands it samples through IMemInputPin.
template <typename Derived, typename... Interfaces>
class InputPinBase : public PinBase<Derived, IMemInputPin, Interfaces...> {
  public:
    InputPinBase(IBaseFilter& filter, const wchar_t* name, std::recursive_mutex& lock)
        : PinBase<Derived, IMemInputPin, Interfaces...>(filter, PINDIR_INPUT, name, lock) {}

    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // One Receive after the other, up to the first that does not answer S_OK.
    STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
        if (!samples || !processed) return E_POINTER;
        *processed = 0;
        HRESULT hr = S_OK;
        while (*processed < count) {
            hr = static_cast<Derived*>(this)->Receive(samples[*processed]);
            if (hr != S_OK) break;
            ++*processed;
        }
        return hr;
    }

  protected:
    ~InputPinBase() = default;
};

// An output pin: it connects to the pin downstream; the stream's calls go there,
// never to it.
template <typename Derived, typename... Interfaces>
class OutputPinBase : public PinBase<Derived, Interfaces...> {
  public:
    OutputPinBase(IBaseFilter& filter, const wchar_t* name, std::recursive_mutex& lock)
        : PinBase<Derived, Interfaces...>(filter, PINDIR_OUTPUT, name, lock) {}

    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return E_UNEXPECTED;
    }

  protected:
    ~OutputPinBase() = default;
};

}  // namespace win
