// A stack-owned IInitializeSpy: the derived class hears of every CoInitialize(Ex) and
// CoUninitialize on the thread it is registered on, with the apartment's count after it.
#pragma once

#include <objbase.h>
#include <objidl.h>

namespace test {

class InitializeSpy : public IInitializeSpy {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IInitializeSpy) {
            *out = static_cast<IInitializeSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The test owns the spy; COM's references do not count.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE PreInitialize(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostInitialize(HRESULT result, DWORD, DWORD refs) override {
        Initialized(refs);
        return result;
    }
    HRESULT STDMETHODCALLTYPE PreUninitialize(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostUninitialize(DWORD refs) override {
        Uninitialized(refs);
        return S_OK;
    }

  protected:
    ~InitializeSpy() = default;
    virtual void Initialized(DWORD refs) = 0;
    virtual void Uninitialized(DWORD refs) = 0;
};

}  // namespace test
