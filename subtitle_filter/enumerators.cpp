/*
 * Steps COM callers through a stored list of pins or media types, with the same counting and
 * cursor logic in both classes. position_ is the index of the next item; Next and Skip advance it,
 * Reset rewinds it and Clone carries it over. Pins go out with an added reference, media types as
 * new copies, so the caller has something to release or free in both cases.
 */
#include "subtitle_filter/enumerators.h"

#include <new>

namespace subtitle_filter {

PinEnumerator::PinEnumerator(IUnknown* owner, std::vector<IPin*> pins, ULONG position)
    : owner_(owner), pins_(std::move(pins)), position_(position) {}

STDMETHODIMP PinEnumerator::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumPins) {
        *object = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) PinEnumerator::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) PinEnumerator::Release() {
    // The count is kept in a local because members can no longer be read after delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched) {
    // Without fetched a caller asking for several could not tell how many arrived, so null is
    // accepted only for a count of at most one.
    if (!pins || (count > 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < pins_.size()) {
        pins[done] = pins_[position_++];
        pins[done]->AddRef();
        ++done;
    }
    if (fetched) *fetched = done;
    // Asking for three with two left delivers two, sets fetched to 2 and returns S_FALSE.
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP PinEnumerator::Skip(ULONG count) {
    // Comparing with what remains, instead of adding first, keeps a huge count from overflowing
    // position_. At position 1 of 2, skipping 5 stops at 2 with S_FALSE.
    if (count > pins_.size() - position_) {
        position_ = static_cast<ULONG>(pins_.size());
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

STDMETHODIMP PinEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

STDMETHODIMP PinEnumerator::Clone(IEnumPins** clone) {
    if (!clone) return E_POINTER;
    *clone = new (std::nothrow) PinEnumerator(owner_.Get(), pins_, position_);
    // The clone continues from the same position but has its own reference count and its own hold
    // on the owner.
    return *clone ? S_OK : E_OUTOFMEMORY;
}

MediaTypeEnumerator::MediaTypeEnumerator(IUnknown* owner, std::vector<MediaType> types,
                                         ULONG position)
    : owner_(owner), types_(std::move(types)), position_(position) {}

STDMETHODIMP MediaTypeEnumerator::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IEnumMediaTypes) {
        *object = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) MediaTypeEnumerator::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) MediaTypeEnumerator::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types || (count > 1 && !fetched)) return E_POINTER;
    ULONG done = 0;
    while (done < count && position_ < types_.size()) {
        types[done] = types_[position_].NewCopy();
        // A failed copy ends the batch before position_ moves, so this type is offered again next
        // time and the earlier copies still count as fetched.
        if (!types[done]) break;
        ++position_;
        ++done;
    }
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
}

STDMETHODIMP MediaTypeEnumerator::Skip(ULONG count) {
    if (count > types_.size() - position_) {
        position_ = static_cast<ULONG>(types_.size());
        return S_FALSE;
    }
    position_ += count;
    return S_OK;
}

STDMETHODIMP MediaTypeEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

STDMETHODIMP MediaTypeEnumerator::Clone(IEnumMediaTypes** clone) {
    if (!clone) return E_POINTER;
    *clone = new (std::nothrow) MediaTypeEnumerator(owner_.Get(), types_, position_);
    return *clone ? S_OK : E_OUTOFMEMORY;
}

}  // namespace subtitle_filter
