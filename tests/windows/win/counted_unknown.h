// An IUnknown that counts its references and says when the last one went.
#pragma once

#include <unknwn.h>

namespace win_tests {

class CountedUnknown : public IUnknown {
  public:
    explicit CountedUnknown(ULONG refs = 0) : refs_(refs) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    ULONG refs() const { return refs_; }

  private:
    ULONG refs_;
};

}  // namespace win_tests
