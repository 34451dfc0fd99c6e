#include "win/pin.h"

#include <gtest/gtest.h>

#include <vector>

#include "counted_unknown.h"

namespace {

// An input pin whose Receive answers from a script, one result per sample.
class ScriptedPin final : public win::InputPinBase<ScriptedPin> {
  public:
    ScriptedPin(IBaseFilter& filter, std::recursive_mutex& lock, std::vector<HRESULT> answers)
        : InputPinBase(filter, L"Scripted", lock), answers_(std::move(answers)) {}

    // Stores the peer and a copy of the type, which is what ConnectedTo and ConnectionMediaType
    // report afterwards. A null type is not handled, so callers must pass one.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        connected_ = connector;
        type_ = win::MediaType(*type);
        return S_OK;
    }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return S_OK; }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
    STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    // Moves to the next answer on each call, so received_ also counts the calls. With the script
    // used up, at() throws instead of reading past its end.
    STDMETHODIMP Receive(IMediaSample*) override { return answers_.at(received_++); }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    // Public so that a test can see how many samples reached Receive.
    size_t received_ = 0;

  private:
    std::vector<HRESULT> answers_;
};

// Only IUnknown's slots of the "filter" are called (QueryPinInfo hands it out).
IBaseFilter* AsFilter(win_tests::CountedUnknown& unknown) {
    return reinterpret_cast<IBaseFilter*>(static_cast<IUnknown*>(&unknown));
}

TEST(PinBase, AnswersForItsFilterDirectionNameAndConnection) {
    win_tests::CountedUnknown filter;
    std::recursive_mutex lock;
    ScriptedPin pin(*AsFilter(filter), lock, {});

    PIN_INFO info{};
    ASSERT_EQ(pin.QueryPinInfo(&info), S_OK);
    EXPECT_EQ(info.pFilter, AsFilter(filter));
    EXPECT_EQ(filter.refs(), 1u) << "the caller owns a reference on the filter";
    info.pFilter->Release();
    EXPECT_EQ(info.dir, PINDIR_INPUT);
    EXPECT_STREQ(info.achName, L"Scripted");

    LPWSTR id = nullptr;
    ASSERT_EQ(pin.QueryId(&id), S_OK);
    EXPECT_STREQ(id, L"Scripted");
    // The string was allocated for the caller, who frees it as task memory.
    CoTaskMemFree(id);

    // A non-null start value shows that ConnectedTo clears the pointer when it fails.
    IPin* peer = reinterpret_cast<IPin*>(1);
    EXPECT_EQ(pin.ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(peer, nullptr);
    AM_MEDIA_TYPE type{};
    EXPECT_EQ(pin.ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(pin.Connect(nullptr, nullptr), E_UNEXPECTED) << "an input pin is connected to";

    win_tests::CountedUnknown upstream;
    AM_MEDIA_TYPE offered{};
    offered.majortype = MEDIATYPE_Video;
    ASSERT_EQ(
        pin.ReceiveConnection(reinterpret_cast<IPin*>(static_cast<IUnknown*>(&upstream)), &offered),
        S_OK);
    ASSERT_EQ(pin.ConnectedTo(&peer), S_OK);
    // One reference is the pin's, kept since ReceiveConnection, and the other came with
    // ConnectedTo and is released next.
    EXPECT_EQ(upstream.refs(), 2u);
    peer->Release();
    ASSERT_EQ(pin.ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.majortype, MEDIATYPE_Video);
    // The caller owns the contents of the copied type, though the structure itself is on the
    // stack.
    win::FreeMediaTypeContents(type);
}

TEST(InputPinBase, ReceiveMultipleStopsAtTheFirstSampleNotTaken) {
    win_tests::CountedUnknown filter;
    std::recursive_mutex lock;
    // The first sample is taken and the second refused, so the third answer is never asked for:
    // one processed, two received.
    ScriptedPin pin(*AsFilter(filter), lock, {S_OK, S_FALSE, S_OK});
    // Null samples will do, as this Receive ignores its argument.
    IMediaSample* samples[3] = {};
    long processed = -1;
    EXPECT_EQ(pin.ReceiveMultiple(samples, 3, &processed), S_FALSE);
    EXPECT_EQ(processed, 1);
    EXPECT_EQ(pin.received_, 2u);
    // The count pointer is required even when there are no samples.
    EXPECT_EQ(pin.ReceiveMultiple(samples, 0, nullptr), E_POINTER);
}

}  // namespace
