// The pin and media-type enumerators the filter hands out. Each keeps its owner
// alive through a counted reference and a snapshot of what it enumerates.
#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <vector>

#include "subtitle_filter/media_type.h"

namespace subtitle_filter {

// Holds bare pin pointers without counting them; the reference on the owner is what keeps them
// valid between calls.
class PinEnumerator final : public IEnumPins {
  public:
    // The position must not exceed the number of pins, because Skip subtracts it from the size.
    PinEnumerator(IUnknown* owner, std::vector<IPin*> pins, ULONG position = 0);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** clone) override;

  private:
    // Starts at one for the creator, who must release it without a prior AddRef.
    std::atomic<ULONG> references_{1};
    Microsoft::WRL::ComPtr<IUnknown> owner_;
    std::vector<IPin*> pins_;  // owned by owner_
    ULONG position_;
};

// Stores its types by value, so unlike the pins they do not depend on the owner's own list.
class MediaTypeEnumerator final : public IEnumMediaTypes {
  public:
    MediaTypeEnumerator(IUnknown* owner, std::vector<MediaType> types, ULONG position = 0);

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

  private:
    std::atomic<ULONG> references_{1};
    Microsoft::WRL::ComPtr<IUnknown> owner_;
    // Next passes out separate copies made by NewCopy, never pointers into this vector.
    std::vector<MediaType> types_;
    ULONG position_;
};

}  // namespace subtitle_filter
