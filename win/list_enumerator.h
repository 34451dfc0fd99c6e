// One enumerator for the lists DirectShow asks for: pins and media types. Each
// works on a snapshot of the list and keeps its owner alive.
#pragma once

#include <dshow.h>

#include <vector>

#include "win/com_boundary.h"
#include "win/com_object.h"
#include "win/com_ref.h"
#include "win/media_type.h"

namespace win {

// `HandOut` gives the caller its own copy of one item (false when it cannot).
template <typename Enumerator, typename Item, typename Stored, auto HandOut>
class ListEnumerator final
    : public ComObject<ListEnumerator<Enumerator, Item, Stored, HandOut>, Enumerator> {
  public:
    // `owner`, if any, is held for as long as the enumerator lives.
    ListEnumerator(IUnknown* owner, std::vector<Stored> items, ULONG position = 0)
        : owner_(owner), items_(std::move(items)), position_(position) {}

    STDMETHODIMP Next(ULONG count, Item* out, ULONG* fetched) override {
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        ULONG done = 0;
        while (done < count && position_ < items_.size()) {
            if (!HandOut(items_[position_], out[done])) break;
            ++position_;
            ++done;
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        if (count > items_.size() - position_) {
            position_ = static_cast<ULONG>(items_.size());
            return S_FALSE;
        }
        position_ += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(Enumerator** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        return Guarded([&] {
            *clone = new ListEnumerator(owner_.Get(), items_, position_);
            return S_OK;
        });
    }

  private:
    ComPtr<IUnknown> owner_;
    std::vector<Stored> items_;
    ULONG position_;
};

inline bool HandOutPin(const ComPtr<IPin>& pin, IPin*& out) {
    out = pin.Get();
    out->AddRef();
    return true;
}

inline bool HandOutMediaType(const MediaType& type, AM_MEDIA_TYPE*& out) {
    out = type.NewCopy();
    return out != nullptr;
}

using PinEnumerator = ListEnumerator<IEnumPins, IPin*, ComPtr<IPin>, HandOutPin>;
using MediaTypeEnumerator =
    ListEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE*, MediaType, HandOutMediaType>;

// Hands out a new enumerator over `items`, or the HRESULT of why not.
template <typename Enumerator, typename Interface, typename Items>
HRESULT NewEnumerator(IUnknown* owner, Items&& items, Interface** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guarded([&] {
        *out = new Enumerator(owner, std::forward<Items>(items));
        return S_OK;
    });
}

}  // namespace win
