// Quality messages from the renderer go upstream through the filter, to the pin
// feeding it, or to the sink set on the output pin.
#include <gtest/gtest.h>

#include "support/graph_support.h"
#include "subtitle_filter/media_type.h"
#include "win/com_object.h"
#include "win/pin.h"

namespace filter_tests {
namespace {

// An upstream output pin that only records the quality messages it gets.
class QualityRecorder final : public win::ComObject<QualityRecorder, IPin, IQualityControl> {
  public:
    int notified = 0;
    // Held without a reference, so it is good only for comparing identity while the sender is
    // still alive.
    IBaseFilter* lastSender = nullptr;
    Quality lastQuality{};

    // The stub methods answer with fixed results and record nothing, so an unexpected call here
    // does not fail the test by itself.
    STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
    STDMETHODIMP Disconnect() override { return S_OK; }
    STDMETHODIMP ConnectedTo(IPin** pin) override {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
        *info = PIN_INFO{};
        // The structure was cleared first, so pFilter stays null and the caller has no filter
        // reference to release.
        info->dir = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    STDMETHODIMP QueryId(LPWSTR* id) override { return win::CopyPinId(L"Upstream", id); }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override {
        return E_UNEXPECTED;
    }

    // Only the latest sender and message are kept; the count is what shows whether an earlier
    // message was followed by another.
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override {
        ++notified;
        lastSender = sender;
        lastQuality = quality;
        return S_OK;
    }
    STDMETHODIMP SetSink(IQualityControl*) override { return S_OK; }
};

TEST(Quality, GoesToTheUpstreamPinOrToTheSinkSetOnTheOutput) {
    // Locals are destroyed in reverse order, so this one goes last, after every COM pointer below
    // has released its object.
    ComApartment com;
    // Declared first: they outlive the filter that refers to them.
    const ComPtr<QualityRecorder> upstream = Adopt(new QualityRecorder);
    const ComPtr<QualityRecorder> sink = Adopt(new QualityRecorder);
    ComPtr<IBaseFilter> filter = NewSubtitleFilter();
    const ComPtr<IPin> input = PinOf(filter.Get(), PINDIR_INPUT);
    const ComPtr<IPin> output = PinOf(filter.Get(), PINDIR_OUTPUT);
    ComPtr<IQualityControl> control;
    // IPin does not derive from IQualityControl, so the interface has to be queried for; the rest
    // of the test is meaningless without it.
    ASSERT_HRESULT_SUCCEEDED(output->QueryInterface(
        IID_IQualityControl, reinterpret_cast<void**>(control.GetAddressOf())));

    // Value-initialised, so TimeStamp stays zero. Proportion is in thousandths and Late in 100 ns
    // units: 500 asks for half the rate, and 400000 means 40 ms late.
    Quality late{};
    late.Type = Famine;
    late.Proportion = 500;
    late.Late = 400000;
    // Nobody to tell yet.
    EXPECT_HRESULT_FAILED(control->Notify(filter.Get(), late));

    const win::MediaType type =
        subtitle_filter::MakeVideoType(frames::PixelFormat::Yv12, 320, 240, 400000);
    // The recorder calls the input pin directly, with no graph or negotiation, which is enough to
    // give the filter an upstream pin.
    ASSERT_EQ(input->ReceiveConnection(upstream.Get(), &type.get()), S_OK);
    // The sender is null so that the check on lastSender can tell the filter's own pointer from
    // one merely passed through.
    EXPECT_HRESULT_SUCCEEDED(control->Notify(nullptr, late));
    EXPECT_EQ(upstream->notified, 1);
    EXPECT_EQ(upstream->lastSender, filter.Get()) << "the filter passes it on as its own";
    EXPECT_EQ(upstream->lastQuality.Proportion, 500);
    EXPECT_EQ(upstream->lastQuality.Late, 400000);

    ASSERT_HRESULT_SUCCEEDED(control->SetSink(sink.Get()));
    EXPECT_HRESULT_SUCCEEDED(control->Notify(nullptr, late));
    // Both counts matter: sink at 1 shows delivery, and upstream still at 1 shows the sink
    // replaces that route and does not add to it.
    EXPECT_EQ(sink->notified, 1);
    EXPECT_EQ(upstream->notified, 1);

    // A failed ASSERT returns before this cleanup, and then only the declaration order keeps both
    // recorders alive longer than the local filter pointer.
    control->SetSink(nullptr);
    input->Disconnect();
}

}  // namespace
}  // namespace filter_tests
