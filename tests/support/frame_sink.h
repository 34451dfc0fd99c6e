// A renderer of the tests' own: one input pin taking exactly one video subtype,
// keeping a copy of every frame with its stream time. It has no clock and never
// waits, so a graph with it runs as fast as the decoder goes. Optionally it lends
// an allocator that switches to a wider stride on a chosen frame, attaching the
// new type to the sample as renderers do on Windows.
#pragma once

#include <dshow.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "support/filter_base.h"
#include "subtitle_filter/filter.h"
#include "subtitle_filter/media_type.h"
#include "win/list_enumerator.h"
#include "win/pin.h"

namespace filter_tests {

struct Frame {
    REFERENCE_TIME time = 0;  // sample start + segment start
    std::vector<std::uint8_t> bytes;
    long stride = 0;  // bytes per row of the first plane, from the type it came in
};

class FrameSink final : public FilterBase {
  public:
    explicit FrameSink(const GUID& subtype) : subtype_(subtype) {}

    // On the frame with this index (0-based), the lent allocator attaches a type
    // with `extraPixels` more pixels per row. Call before connecting.
    void ChangeStrideAt(int frameIndex, int extraPixels) {
        changeAt_ = frameIndex;
        extraPixels_ = extraPixels;
    }

    // Each frame then takes this long to render, as if shown in real time.
    void SetDelayPerFrame(int milliseconds) { delayMs_ = milliseconds; }

    // Counts frames without keeping them (long or large clips).
    void KeepNoFrames() { keep_ = false; }
    // Called on the streaming thread after each frame, with how many came so far.
    void OnReceive(std::function<void(int)> callback) { onReceive_ = std::move(callback); }

    std::vector<Frame> TakeFrames() {
        std::lock_guard guard(lock_);
        return std::move(frames_);
    }
    bool ended() const { return ended_; }
    int received() const { return received_; }
    win::MediaType connectionType() {
        std::lock_guard guard(lock_);
        return pin_.type_;
    }
    bool connected() {
        std::lock_guard guard(lock_);
        return pin_.connected_ != nullptr;
    }
    IPin* pin() { return &pin_; }

    STDMETHODIMP Pause() override {
        if (state_ == State_Stopped) ended_ = false;
        return FilterBase::Pause();
    }
    STDMETHODIMP FindPin(LPCWSTR, IPin** pin) override {
        *pin = &pin_;
        pin_.AddRef();
        return S_OK;
    }

  private:
    class Pin;
    class StrideAllocator;

    std::vector<IPin*> Pins() override { return {&pin_}; }

    class Pin final : public win::InputPinBase<Pin> {
      public:
        explicit Pin(FrameSink& sink) : InputPinBase(sink, L"Sink", sink.lock_), sink_(sink) {}

        STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
            if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
            std::lock_guard guard(sink_.lock_);
            if (connected_) return VFW_E_ALREADY_CONNECTED;
            connected_ = connector;
            type_ = win::MediaType(*type);
            sink_.stride_ = StrideOf(*type);
            return S_OK;
        }
        STDMETHODIMP Disconnect() override {
            std::lock_guard guard(sink_.lock_);
            if (!connected_) return S_FALSE;
            connected_.Reset();
            type_.Clear();
            return S_OK;
        }
        STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override {
            // Only what a renderer would take: the one subtype, in a video info header.
            return type && type->majortype == MEDIATYPE_Video && type->subtype == sink_.subtype_ &&
                           type->formattype == FORMAT_VideoInfo && type->pbFormat
                       ? S_OK
                       : S_FALSE;
        }
        STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
        STDMETHODIMP EndOfStream() override {
            sink_.ended_ = true;
            return S_OK;
        }
        STDMETHODIMP BeginFlush() override { return S_OK; }
        STDMETHODIMP EndFlush() override { return S_OK; }
        STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) override {
            sink_.segmentStart_ = start;
            return S_OK;
        }

        STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
        STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
        STDMETHODIMP Receive(IMediaSample* sample) override {
            if (sink_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
            AM_MEDIA_TYPE* changed = nullptr;
            if (sample->GetMediaType(&changed) == S_OK && changed) {
                std::lock_guard guard(sink_.lock_);
                type_ = win::MediaType(*changed);
                sink_.stride_ = StrideOf(*changed);
                win::DeleteMediaType(changed);
            }
            if (!sink_.keep_) {
                const int received = ++sink_.received_;
                if (sink_.onReceive_) sink_.onReceive_(received);
                return S_OK;
            }
            Frame frame;
            REFERENCE_TIME start = 0;
            REFERENCE_TIME stop = 0;
            sample->GetTime(&start, &stop);
            frame.time = start + sink_.segmentStart_;
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            frame.bytes.assign(data, data + sample->GetActualDataLength());
            {
                std::lock_guard guard(sink_.lock_);
                frame.stride = sink_.stride_;
                sink_.frames_.push_back(std::move(frame));
            }
            ++sink_.received_;
            if (sink_.delayMs_ > 0) Sleep(sink_.delayMs_);
            return S_OK;
        }
        STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

      private:
        friend class FrameSink;
        FrameSink& sink_;
    };

    static long StrideOf(const AM_MEDIA_TYPE& type) {
        const auto& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        const long bytesPerPixel = header.biBitCount == 32 ? 4 : header.biBitCount == 16 ? 2 : 1;
        return header.biWidth * bytesPerPixel;
    }

    GUID subtype_;
    Pin pin_{*this};
    long stride_ = 0;
    std::vector<Frame> frames_;
    std::atomic<bool> ended_{false};
    std::atomic<int> received_{0};
    REFERENCE_TIME segmentStart_ = 0;
    int delayMs_ = 0;
    bool keep_ = true;
    std::function<void(int)> onReceive_;
    int changeAt_ = -1;
    int extraPixels_ = 0;
};

// Lends CLSID_MemoryAllocator's buffers, room for the wider rows included, and
// attaches the wider type to the sample handed out for the chosen frame.
class FrameSink::StrideAllocator final
    : public win::ComObject<FrameSink::StrideAllocator, IMemAllocator> {
  public:
    explicit StrideAllocator(FrameSink& sink) : sink_(sink) {
        CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                         IID_PPV_ARGS(&inner_));
        sink_.AddRef();
    }
    ~StrideAllocator() override { sink_.Release(); }

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* wanted,
                               ALLOCATOR_PROPERTIES* actual) override {
        ALLOCATOR_PROPERTIES bigger = *wanted;
        bigger.cbBuffer = wanted->cbBuffer * 2;
        return inner_->SetProperties(&bigger, actual);
    }
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* properties) override {
        return inner_->GetProperties(properties);
    }
    STDMETHODIMP Commit() override { return inner_->Commit(); }
    STDMETHODIMP Decommit() override { return inner_->Decommit(); }
    STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override {
        const HRESULT hr = inner_->GetBuffer(sample, start, stop, flags);
        if (FAILED(hr)) return hr;
        (*sample)->SetMediaType(nullptr);
        if (handedOut_++ == sink_.changeAt_) {
            win::MediaType wider = sink_.connectionType();
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(wider->pbFormat);
            const LONG width = info->bmiHeader.biWidth;
            const LONG height =
                info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
            // The picture stays width x height; biWidth becomes the stride in pixels.
            info->rcSource = RECT{0, 0, width, height};
            info->rcTarget = info->rcSource;
            info->bmiHeader.biWidth = width + sink_.extraPixels_;
            info->bmiHeader.biSizeImage =
                info->bmiHeader.biSizeImage / width * (width + sink_.extraPixels_);
            wider->lSampleSize = info->bmiHeader.biSizeImage;
            (*sample)->SetMediaType(wider.operator->());
        }
        return S_OK;
    }
    STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override {
        return inner_->ReleaseBuffer(sample);
    }

  private:
    FrameSink& sink_;
    Microsoft::WRL::ComPtr<IMemAllocator> inner_;
    int handedOut_ = 0;
};

inline STDMETHODIMP FrameSink::Pin::EnumMediaTypes(IEnumMediaTypes** types) {
    return win::NewEnumerator<win::MediaTypeEnumerator>(static_cast<IBaseFilter*>(&sink_),
                                                        std::vector<win::MediaType>{}, types);
}

inline STDMETHODIMP FrameSink::Pin::GetAllocator(IMemAllocator** allocator) {
    *allocator = nullptr;
    if (sink_.changeAt_ < 0) return VFW_E_NO_ALLOCATOR;  // as the mixing renderer under Wine
    *allocator = new StrideAllocator(sink_);
    return S_OK;
}

}  // namespace filter_tests
