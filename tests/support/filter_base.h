// The IBaseFilter plumbing of the filters the tests and the benchmark make of
// their own: the state, the graph it joined, and its pins as Pins() lists them.
#pragma once

#include <dshow.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "win/com_object.h"
#include "win/com_ref.h"
#include "win/list_enumerator.h"

namespace filter_tests {

using win::ComPtr;

// A derived filter supplies only Pins(); state changes here just store a value and take effect at
// once, with no streaming behind them.
class FilterBase : public win::ComObject<FilterBase, IBaseFilter> {
  public:
    STDMETHODIMP GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = GUID_NULL;
        return S_OK;
    }
    STDMETHODIMP Stop() override {
        state_ = State_Stopped;
        return S_OK;
    }
    STDMETHODIMP Pause() override {
        state_ = State_Paused;
        return S_OK;
    }
    STDMETHODIMP Run(REFERENCE_TIME) override {
        state_ = State_Running;
        return S_OK;
    }
    // The timeout is ignored because no transition is ever pending.
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    // The clock is accepted but not kept, so GetSyncSource reports none.
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    // The list is built from Pins() anew on each call.
    STDMETHODIMP EnumPins(IEnumPins** pins) override {
        std::vector<ComPtr<IPin>> listed;
        for (IPin* pin : Pins()) listed.push_back(pin);
        return win::NewEnumerator<win::PinEnumerator>(nullptr, std::move(listed), pins);
    }
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override {
        if (!pin) return E_POINTER;
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        if (!info) return E_POINTER;
        *info = FILTER_INFO{};
        info->pGraph = graph_;
        // The caller receives its own reference to the graph and must release it.
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
        // Kept without AddRef, since a counted reference back to the owner would form a cycle that
        // keeps both alive. A null graph, passed when the filter leaves, clears it.
        graph_ = graph;
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

    // The lock of its pins' connections.
    std::recursive_mutex& ConnectionLock() { return lock_; }

  protected:
    virtual std::vector<IPin*> Pins() = 0;
    // Atomic, so that other threads can read the state without taking lock_.
    std::atomic<FILTER_STATE> state_{State_Stopped};
    // Recursive, so a thread already holding it can enter again through a nested call.
    std::recursive_mutex lock_;

  private:
    IFilterGraph* graph_ = nullptr;  // the graph owns the filter
};

}  // namespace filter_tests
