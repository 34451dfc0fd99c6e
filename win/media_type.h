// DirectShow media types: freeing one held by value or allocated whole, and an
// owning copy (its format block allocated with CoTaskMemAlloc, as DirectShow
// expects of the types it hands over and takes back).
#pragma once

#include <dshow.h>

#include <cstring>

#include "win/unique_handle.h"

namespace win {

// Frees what an AM_MEDIA_TYPE points to (not the structure itself).
inline void FreeMediaTypeContents(AM_MEDIA_TYPE& type) noexcept {
    if (type.pbFormat) ::CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) type.pUnk->Release();
    type.pUnk = nullptr;
}

// Frees a type handed out whole by an enumerator or attached to a sample.
inline void DeleteMediaType(AM_MEDIA_TYPE* type) noexcept {
    if (!type) return;
    FreeMediaTypeContents(*type);
    ::CoTaskMemFree(type);
}

using UniqueMediaType = UniqueAny<AM_MEDIA_TYPE*, CloseWith<DeleteMediaType>>;

// Copies `from` into `to` (whose contents are not freed); false when out of memory,
// with `to` then holding no format block.
inline bool CopyMediaType(const AM_MEDIA_TYPE& from, AM_MEDIA_TYPE& to) noexcept {
    to = from;
    to.pbFormat = nullptr;
    to.cbFormat = 0;
    if (to.pUnk) to.pUnk->AddRef();
    if (from.cbFormat == 0 || !from.pbFormat) return true;
    to.pbFormat = static_cast<BYTE*>(::CoTaskMemAlloc(from.cbFormat));
    if (!to.pbFormat) return false;
    std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
    to.cbFormat = from.cbFormat;
    return true;
}

// Owns an AM_MEDIA_TYPE and its format block.
class MediaType {
  public:
    MediaType() = default;
    explicit MediaType(const AM_MEDIA_TYPE& other) { CopyMediaType(other, type_); }
    MediaType(const MediaType& other) { CopyMediaType(other.type_, type_); }
    MediaType& operator=(const MediaType& other) {
        if (this == &other) return *this;
        Clear();
        CopyMediaType(other.type_, type_);
        return *this;
    }
    ~MediaType() { FreeMediaTypeContents(type_); }

    const AM_MEDIA_TYPE& get() const { return type_; }
    AM_MEDIA_TYPE* operator->() { return &type_; }
    const AM_MEDIA_TYPE* operator->() const { return &type_; }

    // A copy for a caller that frees it as DeleteMediaType does; null when out of memory.
    AM_MEDIA_TYPE* NewCopy() const {
        auto* copy = static_cast<AM_MEDIA_TYPE*>(::CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!copy) return nullptr;
        if (!CopyMediaType(type_, *copy)) {
            DeleteMediaType(copy);
            return nullptr;
        }
        return copy;
    }
    // Copies into a caller's structure (ConnectionMediaType); false when out of memory.
    bool CopyTo(AM_MEDIA_TYPE& out) const { return CopyMediaType(type_, out); }
    void Clear() {
        FreeMediaTypeContents(type_);
        type_ = AM_MEDIA_TYPE{};
    }
    bool empty() const { return type_.majortype == GUID_NULL; }

  private:
    AM_MEDIA_TYPE type_{};
};

}  // namespace win
