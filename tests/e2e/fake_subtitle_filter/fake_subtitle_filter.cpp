// A test-only in-process COM server for the subtitle filter's class: a filter with no
// pins whose answer to the control-interface query is fixed at build time
// (FAKE_CONTROL_ANSWER). Each event it sees is appended, one line each, to the file
// named by SUBPLAYER_FAKE_FILTER_LOG, so a test in another process can read what the
// program asked of it.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <dshow.h>

#include "playback/media_platform.h"
#include "win/com_object.h"
#include "win/list_enumerator.h"
#include "win/text.h"
#include "win/unique_handle.h"

namespace {

// Counts live Filter objects for DllCanUnloadNow. Control objects need no count of their own: each
// holds a reference on its filter, so the number stays above zero while a control exists.
std::atomic<LONG> liveObjects{0};

// Opens and closes the log for each line, so a line is in the file once the call returns. Sharing
// read and write lets another process read it meanwhile. If the variable is unset or the file
// won't open, the event is dropped silently and the filter behaves the same.
void Note(const std::wstring& line) {
    wchar_t path[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"SUBPLAYER_FAKE_FILTER_LOG", path, MAX_PATH)) return;
    const win::UniqueFile file(CreateFileW(path, FILE_APPEND_DATA,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string utf8 = win::FromWide(line + L"\n");
    DWORD written = 0;
    WriteFile(file.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// The control interface as a plain table of functions, laid out by hand rather than
// by the program's declaration: put_FileName sits in the fifth slot, after
// IUnknown's three and get_FileName.
struct ControlObject;
// Callers reach these functions by position, so the order is the contract: with 8-byte pointers,
// put_FileName is at offset 4 * 8 = 32. Reordering or inserting an entry would send calls to the
// wrong function.
struct ControlTable {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(ControlObject*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(ControlObject*);
    ULONG(STDMETHODCALLTYPE* Release)(ControlObject*);
    HRESULT(STDMETHODCALLTYPE* get_FileName)(ControlObject*, LPWSTR);
    HRESULT(STDMETHODCALLTYPE* put_FileName)(ControlObject*, LPCWSTR);
};
// The table pointer must stay the first member, because a COM caller reads it from the start of
// the object.
struct ControlObject {
    const ControlTable* table;
    std::atomic<ULONG> refs;
    IUnknown* filter;  // counted: the control keeps its filter alive
};

// The filter answers for the control, so both share one COM identity. A reference gained here is
// not counted in this control's refs.
HRESULT STDMETHODCALLTYPE ControlQueryInterface(ControlObject* self, REFIID iid, void** out) {
    return self->filter->QueryInterface(iid, out);
}
ULONG STDMETHODCALLTYPE ControlAddRef(ControlObject* self) { return ++self->refs; }
// The line is logged before the filter is let go, so "control released" precedes a "filter
// released" that this call causes. The count is copied first because self is gone by the return.
ULONG STDMETHODCALLTYPE ControlRelease(ControlObject* self) {
    const ULONG left = --self->refs;
    if (left == 0) {
        Note(L"control released");
        self->filter->Release();
        delete self;
    }
    return left;
}
HRESULT STDMETHODCALLTYPE ControlGetFileName(ControlObject*, LPWSTR name) {
    if (name) name[0] = L'\0';
    return S_OK;
}
HRESULT STDMETHODCALLTYPE ControlPutFileName(ControlObject*, LPCWSTR name) {
    // A null name is logged as "(null)", which keeps it distinct from an empty path.
    Note(L"put_FileName " + (name ? std::wstring(name) : std::wstring(L"(null)")));
    return S_OK;
}
constexpr ControlTable kControlTable = {ControlQueryInterface, ControlAddRef, ControlRelease,
                                        ControlGetFileName, ControlPutFileName};

class Filter final : public win::ComObject<Filter, IBaseFilter> {
  public:
    Filter() { ++liveObjects; }
    ~Filter() override {
        Note(L"filter released");
        // Decremented last, so the module does not report itself unloadable while the destructor
        // is still logging.
        --liveObjects;
    }

    HRESULT QueryOther(REFIID iid, void** out) {
        if (!IsEqualIID(iid, IID_IDirectVobSub)) return E_NOINTERFACE;
        Note(L"QueryInterface IDirectVobSub");
        const HRESULT answer = FAKE_CONTROL_ANSWER;
        // SUCCEEDED looks only at the sign, so S_FALSE (1) also hands out a control: the caller
        // gets an answer other than S_OK together with a reference it must release. A failure code
        // creates nothing.
        if (SUCCEEDED(answer)) {
            // Pairs with the filter Release in ControlRelease. The control itself starts at 1,
            // which is the caller's reference.
            AddRef();
            *out = new ControlObject{&kControlTable, 1, static_cast<IBaseFilter*>(this)};
        }
        return answer;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = playback::CLSID_DirectVobSub;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
        *state = State_Stopped;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
        *clock = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        return win::NewEnumerator<win::PinEnumerator>(nullptr, std::vector<win::ComPtr<IPin>>{},
                                                      pins);
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
        // Cuts a long name to MAX_FILTER_NAME - 1 characters and always terminates it.
        lstrcpynW(info->achName, name_.c_str(), MAX_FILTER_NAME);
        info->pGraph = graph_;
        // The caller receives a counted graph pointer and must release it.
        if (graph_) graph_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        // A filter does not count its graph: the graph owns the filter.
        graph_ = graph;
        name_ = name ? name : L"";
        // Leaving the graph arrives as a null graph, which clears the pointer and is not logged.
        if (graph) Note(L"joined as " + name_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }

  private:
    IFilterGraph* graph_ = nullptr;
    std::wstring name_;
};

class ClassObject : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            return E_NOINTERFACE;
        }
        *out = this;
        return S_OK;
    }
    // The fixed counts never reach zero and nothing is deleted, which suits an object with static
    // storage.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Filter* filter = new Filter();
        Note(L"created");
        const HRESULT hr = filter->QueryInterface(iid, out);
        // Drops the creating reference. After a successful query the caller's reference keeps the
        // filter alive; after a failed one this destroys it, so the log shows "created" and then
        // "filter released".
        filter->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

ClassObject classObject;

}  // namespace

// Serves one class only; for that class, the interface check is left to the class object's
// QueryInterface.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!IsEqualCLSID(clsid, playback::CLSID_DirectVobSub)) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return classObject.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return liveObjects == 0 ? S_OK : S_FALSE; }
