/*
 * Runs a stub filter with two interfaces through the COM base classes and checks what callers see:
 * which interfaces it answers for, when it is deleted, whose count a part uses, and which HRESULT
 * an exception becomes. Probe counts its own references and reports its end through a flag that
 * the tests share. Part has no count of its own and passes its references to the probe it is built
 * on. The lifetime tests therefore follow exact counts from creation to the last Release.
 */
#include "win/com_object.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "win/com_boundary.h"
#include "win/com_ref.h"

namespace {

// Set when a Probe goes, in whichever test that happens, so a test that reads it has to clear it
// before making its own probe.
bool destroyed = false;

// A filter with a quality sink: every method a stub, Notify throwing what it is told.
class Probe final : public win::ComObject<Probe, IBaseFilter, IQualityControl> {
  public:
    ~Probe() override { destroyed = true; }

    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP Stop() override { return E_NOTIMPL; }
    STDMETHODIMP Pause() override { return E_NOTIMPL; }
    STDMETHODIMP Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    STDMETHODIMP GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    STDMETHODIMP EnumPins(IEnumPins**) override { return E_NOTIMPL; }
    STDMETHODIMP FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    STDMETHODIMP JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSink(IQualityControl*) override { return E_NOTIMPL; }
    // Late.QuadPart says what the body does: 0 succeeds, 1 runs out of memory, 2 fails.
    STDMETHODIMP Notify(IBaseFilter*, Quality quality) override {
        return win::Guarded([&]() -> HRESULT {
            if (quality.Late == 1) throw std::bad_alloc();
            if (quality.Late == 2) throw std::runtime_error("no");
            return S_OK;
        });
    }
};

// A pin-like part whose references are the probe's.
class Part final : public win::ComPart<Part, IQualityControl> {
  public:
    // The owner comes as a plain IUnknown, which is all that counting needs.
    explicit Part(IUnknown& owner) : ComPart(owner) {}
    STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }
    STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }
};

TEST(ComObject, AnswersItsInterfacesAndTheOnesTheyExtend) {
    const win::ComPtr<Probe> probe = win::Adopt(new Probe);
    // Probe inherits IUnknown twice, once through each interface, so a direct cast would be
    // ambiguous. Going through IBaseFilter picks the copy that has to be returned for IUnknown,
    // since COM compares objects by that pointer.
    IUnknown* const identity = static_cast<IBaseFilter*>(probe.Get());
    struct Row {
        const char* name;
        const IID& iid;
        void* expected;
    };
    const Row rows[] = {
        {"IUnknown is the first interface", IID_IUnknown, identity},
        {"IPersist, which IMediaFilter extends", IID_IPersist, identity},
        {"IMediaFilter, which IBaseFilter extends", IID_IMediaFilter, identity},
        {"IBaseFilter", IID_IBaseFilter, identity},
        {"IQualityControl", IID_IQualityControl, static_cast<IQualityControl*>(probe.Get())},
        {"IPin is not listed", IID_IPin, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as a non-null value so that the IPin row shows QueryInterface itself writing null
        // on failure.
        void* out = reinterpret_cast<void*>(1);
        const HRESULT hr = probe->QueryInterface(row.iid, &out);
        EXPECT_EQ(hr, row.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(out, row.expected);
        // A successful query added a reference. Without this Release the probe would outlive its
        // ComPtr.
        if (out) static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(probe->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComObject, IsDeletedAtItsLastRelease) {
    destroyed = false;
    // A new object already holds one reference, its creator's, so the counts run 2, 1, 0.
    auto* probe = new Probe;
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

TEST(ComPart, CountsOnItsOwner) {
    destroyed = false;
    auto* probe = new Probe;
    {
        // The part is declared before the holder, so the holder lets go first, while the part
        // still exists.
        Part part(*static_cast<IBaseFilter*>(probe));
        win::ComPtr<IQualityControl> held;
        ASSERT_EQ(part.QueryInterface(IID_PPV_ARGS(&held)), S_OK);
        EXPECT_EQ(held.Get(), static_cast<IQualityControl*>(&part));
        // One reference from creation, one from the holder through the part, and this one make 3.
        EXPECT_EQ(probe->AddRef(), 3u) << "the part's reference is the owner's";
        probe->Release();
        void* out = nullptr;
        EXPECT_EQ(part.QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
    }
    // The holder's reference went at the end of the block, which leaves the creator's one.
    EXPECT_FALSE(destroyed);
    probe->Release();
    EXPECT_TRUE(destroyed);
}

TEST(Guarded, TurnsExceptionsAtTheBoundaryIntoResults) {
    const win::ComPtr<Probe> probe = win::Adopt(new Probe);
    struct Row {
        const char* name;
        LONGLONG late;
        HRESULT expected;
    };
    const Row rows[] = {
        {"no exception", 0, S_OK},
        {"out of memory", 1, E_OUTOFMEMORY},
        {"any other exception", 2, E_UNEXPECTED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Quality quality{};
        quality.Late = row.late;
        // The call returns normally in every row, as an exception must not cross a COM method into
        // its caller.
        EXPECT_EQ(probe->Notify(nullptr, quality), row.expected);
    }
}

}  // namespace
