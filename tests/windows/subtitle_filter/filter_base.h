// The IUnknown and IBaseFilter plumbing of the filters the tests and the
// benchmark make of their own: reference counting, the state, the graph it
// joined, and its pins as Pins() lists them.
#pragma once

#include <dshow.h>

#include <atomic>
#include <vector>

#include "subtitle_filter/enumerators.h"

namespace filter_tests {

// Answers what a graph asks of a filter, leaving only the list of pins to the derived class
// through Pins(). Stop, Pause and Run just store the new state and succeed at once, so GetState
// has no transition to wait for. The object starts with one reference, which belongs to whoever
// created it, and deletes itself when the last is released, so it has to be made with new.
class FilterBase : public IBaseFilter {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        // These interfaces form one inheritance chain, so a single pointer serves all four and
        // IUnknown keeps one identity.
        if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter ||
            riid == IID_IBaseFilter) {
            *object = static_cast<IBaseFilter*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        // Keep the decremented value: after the delete, references_ can no longer be read.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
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
    STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
        if (!state) return E_POINTER;
        *state = state_;
        return S_OK;
    }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return S_OK; }
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
        if (!clock) return E_POINTER;
        *clock = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumPins(IEnumPins** pins) override {
        if (!pins) return E_POINTER;
        *pins = new subtitle_filter::PinEnumerator(static_cast<IBaseFilter*>(this), Pins());
        return S_OK;
    }
    // No id ever matches, so pins are reached through EnumPins.
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override {
        if (!pin) return E_POINTER;
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
        if (!info) return E_POINTER;
        *info = FILTER_INFO{};
        // achName stays empty because JoinFilterGraph drops the name; the caller must release a
        // non-null pGraph.
        info->pGraph = graph_;
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR) override {
        // Not counted, since a reference back to the graph would form a cycle; leaving the graph
        // passes null here.
        graph_ = graph;
        return S_OK;
    }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  protected:
    virtual ~FilterBase() = default;
    virtual std::vector<IPin*> Pins() = 0;
    std::atomic<FILTER_STATE> state_{State_Stopped};

  private:
    std::atomic<ULONG> references_{1};
    IFilterGraph* graph_ = nullptr;  // the graph owns the filter
};

}  // namespace filter_tests
