/*
 * Stands in for DirectShow at the COM class level: class objects registered under the real
 * identifiers create fake graph, builder and filter objects, which write the calls they implement
 * into one shared log. The shared script is read during each call and decides whether creation,
 * interface queries, source opening and stream rendering succeed. Constructing ClassRegistrations
 * resets both script and log, so a test sets its script after that and before it runs the code
 * under test. Separately, CreationSpy redirects this executable's import of CoCreateInstance to
 * record what is created. The shared state has no locking.
 */
#include "fake_media_objects.h"

#include <atomic>

#include "playback/media_platform.h"
#include "win/com_object.h"
#include "win/list_enumerator.h"
#include "win/media_type.h"

namespace fakes {

namespace {

// Asked of any object to learn whether it is one of ours; answered with a plain,
// uncounted pointer, never by the program's code.
// {6A3C1E52-0F4B-4D7A-9B1E-3C0D5A7E9F10}
constexpr IID IID_FakeIdentity = {
    0x6A3C1E52, 0x0F4B, 0x4D7A, {0x9B, 0x1E, 0x3C, 0x0D, 0x5A, 0x7E, 0x9F, 0x10}};

// Handed out for IID_FakeIdentity in place of an interface. It is a plain struct inside the fake,
// so the receiver must not release it and may read it only while the fake is alive.
struct FakeIdentity {
    std::wstring tag;
};

// The quotes let the log tell an empty string from a null pointer.
std::wstring Text(const wchar_t* s) { return s ? L"\"" + std::wstring(s) + L"\"" : L"null"; }

void Write(std::wstring line) { Log().push_back(std::move(line)); }

// A fake's last release shows in the log as "free <tag>" (pins and enumerators
// stay quiet); Derived::QueryMore answers what its interface list does not.
template <typename Derived, typename Interface>
class Fake : public win::ComObject<Derived, Interface> {
  public:
    explicit Fake(std::wstring tag, bool logged = true) : logged_(logged) {
        identity_.tag = std::move(tag);
    }
    ~Fake() override {
        if (logged_) Write(L"free " + identity_.tag);
    }

    // The identity is checked first, so TagOf works on each fake whatever its class answers. Other
    // identifiers go to Derived through a static cast, which picks the class's own QueryMore where
    // it hides the default below; no virtual call is involved.
    HRESULT QueryOther(REFIID iid, void** out) {
        if (IsEqualIID(iid, IID_FakeIdentity)) {
            *out = &identity_;
            return S_OK;
        }
        return static_cast<Derived*>(this)->QueryMore(iid, out);
    }
    HRESULT QueryMore(REFIID, void**) { return E_NOINTERFACE; }
    const std::wstring& Tag() const { return identity_.tag; }

  private:
    bool logged_;
    FakeIdentity identity_;
};

// Overrides an interface method with one that returns E_NOTIMPL and writes no log line, so such a
// call can be noticed only by its result.
#define FAKE_NOTIMPL(signature) \
    HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }

#define FAKE_IDISPATCH                                                  \
    FAKE_NOTIMPL(GetTypeInfoCount(UINT*))                               \
    FAKE_NOTIMPL(GetTypeInfo(UINT, LCID, ITypeInfo**))                  \
    FAKE_NOTIMPL(GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)) \
    FAKE_NOTIMPL(Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*))

// ---- the source's pin and its enumerators -------------------------------------------

win::MediaType MajorType(const GUID& major) {
    // Zeroing leaves the subtype, format block and pUnk empty, so the major type is all that the
    // result carries.
    AM_MEDIA_TYPE type{};
    type.majortype = major;
    return win::MediaType(type);
}

// An output pin that offers one media type per GUID, in the order given, and refuses to connect.
class OutputPin : public Fake<OutputPin, IPin> {
  public:
    explicit OutputPin(std::vector<GUID> majors)
        : Fake(L"pin", false), majors_(std::move(majors)) {}

    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override {
        // Built anew for each call and moved into the enumerator, so one enumeration does not use
        // up the types of the next.
        std::vector<win::MediaType> offered;
        for (const GUID& major : majors_) offered.push_back(MajorType(major));
        return win::NewEnumerator<win::MediaTypeEnumerator>(nullptr, std::move(offered), types);
    }
    FAKE_NOTIMPL(Connect(IPin*, const AM_MEDIA_TYPE*))
    FAKE_NOTIMPL(ReceiveConnection(IPin*, const AM_MEDIA_TYPE*))
    FAKE_NOTIMPL(Disconnect())
    FAKE_NOTIMPL(ConnectedTo(IPin**))
    FAKE_NOTIMPL(ConnectionMediaType(AM_MEDIA_TYPE*))
    FAKE_NOTIMPL(QueryPinInfo(PIN_INFO*))
    FAKE_NOTIMPL(QueryId(LPWSTR*))
    FAKE_NOTIMPL(QueryAccept(const AM_MEDIA_TYPE*))
    FAKE_NOTIMPL(QueryInternalConnections(IPin**, ULONG*))
    FAKE_NOTIMPL(EndOfStream())
    FAKE_NOTIMPL(BeginFlush())
    FAKE_NOTIMPL(EndFlush())
    FAKE_NOTIMPL(NewSegment(REFERENCE_TIME, REFERENCE_TIME, double))

  private:
    std::vector<GUID> majors_;
};

// ---- filters ---------------------------------------------------------------------------

class VobSubControl : public Fake<VobSubControl, IDirectVobSub> {
  public:
    VobSubControl() : Fake(L"vobsub control") {}

    FAKE_NOTIMPL(get_FileName(LPWSTR))
    HRESULT STDMETHODCALLTYPE put_FileName(LPCWSTR fileName) override {
        Write(L"put_FileName " + Text(fileName));
        return S_OK;
    }
};

// One class serves the source, the subtitle filter and the renderers. The tag names the filter in
// the log, and only QueryMore behaves differently because of it.
class Filter : public Fake<Filter, IBaseFilter> {
  public:
    // `majors` non-empty: one output pin offering them.
    Filter(std::wstring tag, std::vector<GUID> majors = {}) : Fake(std::move(tag)) {
        if (!majors.empty()) pin_ = new OutputPin(std::move(majors));
    }
    ~Filter() override {
        // Drops the reference kept since construction. A pin that someone else still holds
        // outlives the filter.
        if (pin_) pin_->Release();
    }
    HRESULT QueryMore(REFIID iid, void** out) {
        // Filters with another tag refuse IDirectVobSub without a log line.
        if (Tag() != L"vobsub" || !IsEqualIID(iid, IID_IDirectVobSub)) return E_NOINTERFACE;
        Write(L"QueryInterface IDirectVobSub");
        const HRESULT answer = CurrentScript().vobSubQuery;
        // SUCCEEDED also accepts S_FALSE, so the caller then gets a reference that it has to
        // release. A failure code leaves *out as it was. The control is an object of its own, so
        // its last release is logged apart from the filter's.
        if (SUCCEEDED(answer)) *out = static_cast<IDirectVobSub*>(new VobSubControl());
        return answer;
    }

    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
        // Stays empty for a filter without a pin; an enumerator is requested all the same.
        std::vector<win::ComPtr<IPin>> listed;
        if (pin_) listed.push_back(pin_);
        return win::NewEnumerator<win::PinEnumerator>(nullptr, std::move(listed), pins);
    }
    FAKE_NOTIMPL(GetClassID(CLSID*))
    FAKE_NOTIMPL(Stop())
    FAKE_NOTIMPL(Pause())
    FAKE_NOTIMPL(Run(REFERENCE_TIME))
    FAKE_NOTIMPL(GetState(DWORD, FILTER_STATE*))
    FAKE_NOTIMPL(SetSyncSource(IReferenceClock*))
    FAKE_NOTIMPL(GetSyncSource(IReferenceClock**))
    FAKE_NOTIMPL(FindPin(LPCWSTR, IPin**))
    FAKE_NOTIMPL(QueryFilterInfo(FILTER_INFO*))
    FAKE_NOTIMPL(JoinFilterGraph(IFilterGraph*, LPCWSTR))
    FAKE_NOTIMPL(QueryVendorInfo(LPWSTR*))

  private:
    IPin* pin_ = nullptr;
};

// ---- the graph manager's control and window interfaces ------------------------------

class MediaControl : public Fake<MediaControl, IMediaControl> {
  public:
    MediaControl() : Fake(L"control") {}
    HRESULT STDMETHODCALLTYPE Run() override {
        Write(L"Run");
        return S_OK;
    }
    FAKE_IDISPATCH
    FAKE_NOTIMPL(Pause())
    FAKE_NOTIMPL(Stop())
    FAKE_NOTIMPL(GetState(LONG, OAFilterState*))
    FAKE_NOTIMPL(RenderFile(BSTR))
    FAKE_NOTIMPL(AddSourceFilter(BSTR, IDispatch**))
    FAKE_NOTIMPL(get_FilterCollection(IDispatch**))
    FAKE_NOTIMPL(get_RegFilterCollection(IDispatch**))
    FAKE_NOTIMPL(StopWhenReady())
};

class VideoWindow : public Fake<VideoWindow, IVideoWindow> {
  public:
    VideoWindow() : Fake(L"window") {}
    HRESULT STDMETHODCALLTYPE put_WindowStyle(long style) override {
        std::wstring hex;
        // Writes eight digits from the highest four bits down and keeps leading zeros, so a style
        // of 255 is logged as 0x000000FF. The cast avoids shifting a negative number when the top
        // bit is set.
        for (int shift = 28; shift >= 0; shift -= 4) {
            hex += L"0123456789ABCDEF"[(static_cast<unsigned long>(style) >> shift) & 0xF];
        }
        Write(L"put_WindowStyle 0x" + hex);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Owner(OAHWND owner) override {
        // Window handles are logged in decimal, unlike the style, so expected lines must be
        // formatted the same way.
        Write(L"put_Owner " + std::to_wstring(owner));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_MessageDrain(OAHWND drain) override {
        Write(L"put_MessageDrain " + std::to_wstring(drain));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetWindowPosition(long left, long top, long width,
                                                long height) override {
        Write(L"SetWindowPosition " + std::to_wstring(left) + L" " + std::to_wstring(top) + L" " +
              std::to_wstring(width) + L" " + std::to_wstring(height));
        return S_OK;
    }
    FAKE_IDISPATCH
    FAKE_NOTIMPL(put_Caption(BSTR))
    FAKE_NOTIMPL(get_Caption(BSTR*))
    FAKE_NOTIMPL(get_WindowStyle(long*))
    FAKE_NOTIMPL(put_WindowStyleEx(long))
    FAKE_NOTIMPL(get_WindowStyleEx(long*))
    FAKE_NOTIMPL(put_AutoShow(long))
    FAKE_NOTIMPL(get_AutoShow(long*))
    FAKE_NOTIMPL(put_WindowState(long))
    FAKE_NOTIMPL(get_WindowState(long*))
    FAKE_NOTIMPL(put_BackgroundPalette(long))
    FAKE_NOTIMPL(get_BackgroundPalette(long*))
    FAKE_NOTIMPL(put_Visible(long))
    FAKE_NOTIMPL(get_Visible(long*))
    FAKE_NOTIMPL(put_Left(long))
    FAKE_NOTIMPL(get_Left(long*))
    FAKE_NOTIMPL(put_Width(long))
    FAKE_NOTIMPL(get_Width(long*))
    FAKE_NOTIMPL(put_Top(long))
    FAKE_NOTIMPL(get_Top(long*))
    FAKE_NOTIMPL(put_Height(long))
    FAKE_NOTIMPL(get_Height(long*))
    FAKE_NOTIMPL(get_Owner(OAHWND*))
    FAKE_NOTIMPL(get_MessageDrain(OAHWND*))
    FAKE_NOTIMPL(get_BorderColor(long*))
    FAKE_NOTIMPL(put_BorderColor(long))
    FAKE_NOTIMPL(get_FullScreenMode(long*))
    FAKE_NOTIMPL(put_FullScreenMode(long))
    FAKE_NOTIMPL(SetWindowForeground(long))
    FAKE_NOTIMPL(NotifyOwnerMessage(OAHWND, long, LONG_PTR, LONG_PTR))
    FAKE_NOTIMPL(GetWindowPosition(long*, long*, long*, long*))
    FAKE_NOTIMPL(GetMinIdealImageSize(long*, long*))
    FAKE_NOTIMPL(GetMaxIdealImageSize(long*, long*))
    FAKE_NOTIMPL(GetRestorePosition(long*, long*, long*, long*))
    FAKE_NOTIMPL(HideCursor(long))
    FAKE_NOTIMPL(IsCursorHidden(long*))
};

// ---- the graph manager and the capture graph builder ---------------------------------

// Holds no reference on what it is given, so each object's last release is the
// program's own and shows in the log in the program's order.
class Graph : public Fake<Graph, IGraphBuilder> {
  public:
    Graph() : Fake(L"graph") {}
    // The control and window interfaces are separate objects, so their releases
    // can be told apart from the graph's.
    HRESULT QueryMore(REFIID iid, void** out) {
        // The query is logged before the script is consulted, so a refused one shows too. Each
        // success creates a new control with its own reference count: two queries give two "free
        // control" lines, and a control may outlive the graph.
        if (IsEqualIID(iid, IID_IMediaControl)) {
            Write(L"QueryInterface IMediaControl");
            if (!CurrentScript().answersMediaControl) return E_NOINTERFACE;
            *out = static_cast<IMediaControl*>(new MediaControl());
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IVideoWindow)) {
            Write(L"QueryInterface IVideoWindow");
            if (!CurrentScript().answersVideoWindow) return E_NOINTERFACE;
            *out = static_cast<IVideoWindow*>(new VideoWindow());
            return S_OK;
        }
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        // A null filter is logged as "null" before it is refused, so the log shows the attempt as
        // well.
        Write(L"AddFilter " + TagOf(filter) + L" " + Text(name));
        return filter ? S_OK : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR path, LPCWSTR name,
                                              IBaseFilter** source) override {
        // Reads *source before anything is stored there, so the caller must pass the address of an
        // initialised pointer. "out=set" tells that it still held a value when the call was made.
        Write(L"AddSourceFilter " + Text(path) + L" " + Text(name) +
              (*source ? L" out=set" : L" out=empty"));
        // A null path fails even when the script lets sources open. On failure *source keeps its
        // old value.
        if (!path || !CurrentScript().sourceOpens) return VFW_E_NOT_FOUND;
        *source = NewSource(CurrentScript().sourceMajorTypes);
        return S_OK;
    }
    FAKE_NOTIMPL(RemoveFilter(IBaseFilter*))
    FAKE_NOTIMPL(EnumFilters(IEnumFilters**))
    FAKE_NOTIMPL(FindFilterByName(LPCWSTR, IBaseFilter**))
    FAKE_NOTIMPL(ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*))
    FAKE_NOTIMPL(Reconnect(IPin*))
    FAKE_NOTIMPL(Disconnect(IPin*))
    FAKE_NOTIMPL(SetDefaultSyncSource())
    FAKE_NOTIMPL(Connect(IPin*, IPin*))
    FAKE_NOTIMPL(Render(IPin*))
    FAKE_NOTIMPL(RenderFile(LPCWSTR, LPCWSTR))
    FAKE_NOTIMPL(SetLogFile(DWORD_PTR))
    FAKE_NOTIMPL(Abort())
    FAKE_NOTIMPL(ShouldOperationContinue())
};

class Builder : public Fake<Builder, ICaptureGraphBuilder2> {
  public:
    Builder() : Fake(L"builder") {}

    HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) override {
        Write(L"SetFiltergraph " + TagOf(graph));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                           IBaseFilter* intermediate, IBaseFilter* sink) override {
        // The category is logged only as present or absent, while the type and the three objects
        // are logged by name.
        Write(L"RenderStream " + std::wstring(category ? L"category" : L"null") + L" " +
              MajorTypeName(type) + L" " + TagOf(source) + L" " + TagOf(intermediate) + L" " +
              TagOf(sink));
        const std::vector<HRESULT>& results = CurrentScript().renderStream;
        // The index advances only while scripted results remain. With renderStream = {E_FAIL}, the
        // first call returns E_FAIL; the second finds calls_ at 1, which is not below the size of
        // 1, and returns S_OK.
        return calls_ < results.size() ? results[calls_++] : S_OK;
    }
    FAKE_NOTIMPL(GetFiltergraph(IGraphBuilder**))
    FAKE_NOTIMPL(SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**))
    FAKE_NOTIMPL(FindInterface(const GUID*, const GUID*, IBaseFilter*, REFIID, void**))
    FAKE_NOTIMPL(ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*,
                               REFERENCE_TIME*, WORD, WORD))
    FAKE_NOTIMPL(AllocCapFile(LPCOLESTR, DWORDLONG))
    FAKE_NOTIMPL(CopyCaptureFile(LPOLESTR, LPOLESTR, int, IAMCopyCaptureFileProgress*))
    FAKE_NOTIMPL(FindPin(IUnknown*, PIN_DIRECTION, const GUID*, const GUID*, WINBOOL, int, IPin**))

  private:
    // Counted per builder, so a second builder starts again at the first scripted result.
    size_t calls_ = 0;
};

// ---- class objects ------------------------------------------------------------------------

enum class Kind { Graph, Builder, VobSub, Audio, Vmr, Gdi };

// Creates one kind of fake. The script is read at each creation and not at registration, so a test
// can change the outcome while the class object stays registered.
class ClassObject : public Fake<ClassObject, IClassFactory> {
  public:
    explicit ClassObject(Kind kind) : Fake(L"class object", false), kind_(kind) {}

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IUnknown* object = nullptr;
        const Script& script = CurrentScript();
        switch (kind_) {
            case Kind::Graph:
                // A refused creation returns before the "create" line is written, so the log lists
                // only objects that came into being.
                if (!script.graphCreatable) return E_OUTOFMEMORY;
                object = new Graph();
                break;
            case Kind::Builder:
                if (!script.builderCreatable) return E_OUTOFMEMORY;
                object = new Builder();
                break;
            case Kind::VobSub:
                if (!script.vobSubCreatable) return E_FAIL;
                object = new Filter(L"vobsub");
                break;
            case Kind::Audio:
                object = new Filter(L"audio");
                break;
            case Kind::Vmr:
                object = new Filter(L"vmr");
                break;
            case Kind::Gdi:
                object = new Filter(L"gdi");
                break;
        }
        Write(L"create " + TagOf(object));
        const HRESULT hr = object->QueryInterface(iid, out);
        // QueryInterface has added the caller's reference, so dropping the one from `new` leaves
        // the caller as sole owner. If the query failed, this is the last reference: the object
        // goes away and "free" follows "create" in the log.
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  private:
    Kind kind_;
};

}  // namespace

// The object is created on first use and lasts until the program ends, so references to it stay
// valid. A reset assigns new contents to the same object.
Script& CurrentScript() {
    static Script script;
    return script;
}

// Returns the live log, to which fakes keep appending; copy it to compare two moments.
std::vector<std::wstring>& Log() {
    static std::vector<std::wstring> log;
    return log;
}

ClassRegistrations::ClassRegistrations(bool registerVobSub) {
    CurrentScript() = Script{};
    Log().clear();
    struct Entry {
        const CLSID& clsid;
        Kind kind;
    };
    const Entry entries[] = {
        {CLSID_FilterGraph, Kind::Graph},
        {CLSID_CaptureGraphBuilder2, Kind::Builder},
        {playback::CLSID_DirectVobSub, Kind::VobSub},
        {CLSID_AudioRender, Kind::Audio},
        {CLSID_VideoMixingRenderer, Kind::Vmr},
        {CLSID_VideoRenderer, Kind::Gdi},
    };
    for (const Entry& entry : entries) {
        // With the class left out, CoCreateInstance falls back to the system's own registration of
        // the subtitle filter, if there is one.
        if (entry.kind == Kind::VobSub && !registerVobSub) continue;
        auto* factory = new ClassObject(entry.kind);
        DWORD cookie = 0;
        if (SUCCEEDED(CoRegisterClassObject(entry.clsid, factory, CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie))) {
            // Only successful registrations leave a cookie, as the destructor revokes each one
            // stored.
            cookies_.push_back(cookie);
        }
        // COM holds its own reference while the class is registered, so the one from `new` can go.
        // After a failed registration this destroys the class object.
        factory->Release();
    }
    Log().clear();
}

ClassRegistrations::~ClassRegistrations() {
    // Script and log are left alone, so a test can still read them after the classes are revoked.
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

namespace {

using CoCreateInstanceFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, LPUNKNOWN, DWORD, REFIID,
                                                          LPVOID*);
// Must be set before the import slot is changed, because the replacement forwards through it.
CoCreateInstanceFunction realCoCreateInstance = nullptr;
// Kept outside the class because the replacement is a plain function that has no CreationSpy
// object to write to.
std::vector<CreationSpy::Creation> creations;

HRESULT STDAPICALLTYPE RecordingCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context,
                                                 REFIID iid, LPVOID* out) {
    // Recorded before forwarding, so creations that fail are listed as well.
    creations.push_back({clsid, context});
    return realCoCreateInstance(clsid, outer, context, iid, out);
}

// The import address table slot of this executable that holds `function`.
void** ImportSlotOf(void* function) {
    // Table positions are stored relative to the image base, hence the added base at each step.
    // The path runs from the DOS header through the NT headers to the import directory, then
    // through each imported module's slots. Slots are matched by the address they hold, so the
    // name of the exporting module does not matter.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    // A descriptor whose Name is zero ends the module list, and a zero Function ends the slots of
    // one module.
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name; ++module) {
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
             slot->u1.Function; ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) == function) {
                return reinterpret_cast<void**>(&slot->u1.Function);
            }
        }
    }
    return nullptr;
}

void WriteSlot(void** slot, void* value) {
    DWORD protection = 0;
    // The slot may lie in a read-only page, so it is made writable for the store and then given
    // its former protection. The second call also needs somewhere to put the old value, as
    // VirtualProtect fails on a null pointer there.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), protection, &protection);
}

}  // namespace

CreationSpy::CreationSpy() {
    creations.clear();
    original_ =
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ole32.dll"), "CoCreateInstance"));
    slot_ = original_ ? ImportSlotOf(original_) : nullptr;
    // Without a matching slot nothing is redirected: Installed() returns false, the list stays
    // empty and the destructor has nothing to restore.
    if (!slot_) return;
    realCoCreateInstance = reinterpret_cast<CoCreateInstanceFunction>(original_);
    WriteSlot(slot_, reinterpret_cast<void*>(&RecordingCoCreateInstance));
}

CreationSpy::~CreationSpy() {
    if (slot_) WriteSlot(slot_, original_);
}

// The list is shared and outlives the spy; the next spy's constructor empties it.
const std::vector<CreationSpy::Creation>& CreationSpy::Creations() const { return creations; }

std::wstring TagOf(IUnknown* object) {
    if (!object) return L"null";
    void* identity = nullptr;
    // Asks for exactly S_OK and a non-null pointer, so an object that merely returns another
    // success code counts as "other". The pointer is uncounted, so nothing is released here.
    if (object->QueryInterface(IID_FakeIdentity, &identity) != S_OK || !identity) {
        return L"other";
    }
    return static_cast<FakeIdentity*>(identity)->tag;
}

std::wstring MajorTypeName(const GUID* type) {
    if (!type) return L"null";
    if (IsEqualGUID(*type, MEDIATYPE_Video)) return L"Video";
    if (IsEqualGUID(*type, MEDIATYPE_Stream)) return L"Stream";
    if (IsEqualGUID(*type, MEDIATYPE_Audio)) return L"Audio";
    return L"other";
}

// An empty list gives a filter with no pin at all, not a pin that offers no types.
IBaseFilter* NewSource(const std::vector<GUID>& majorTypes, const wchar_t* tag) {
    return new Filter(tag, majorTypes);
}

}  // namespace fakes
