// The program's subtitle filter: one video input pin, one video output pin, the
// subtitles drawn into each frame passing through. The pins live inside the
// filter and count their references on it.
#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "subtitle_filter/direct_vob_sub.h"
#include "subtitle_filter/media_type.h"
#include "subtitle_filter/picture_painter.h"
#include "subtitle_filter/subtitle_track.h"
#include "win/com_object.h"
#include "win/pin.h"

namespace subtitle_filter {

// {2F3C6B1E-8A4D-4E2B-9C57-3D1A0B6E9F42}
inline constexpr CLSID CLSID_SubplayerSubtitleFilter = {
    0x2F3C6B1E, 0x8A4D, 0x4E2B, {0x9C, 0x57, 0x3D, 0x1A, 0x0B, 0x6E, 0x9F, 0x42}};

// Where frames with something to draw are drawn. In place saves the copy
// (1080p YV12 with a cue in every frame: 1.00 of the time without the filter,
// against 1.17 copying) and is what upstream allows when it notifies its
// allocator as not read-only. Seeks through the mixing and the GDI renderers,
// drawing in place, kept streaming in every run here.
enum class DrawnFrames {
    // Into the upstream sample itself when upstream said it may be written
    // (NotifyAllocator's bReadOnly FALSE) and the output type is the input's.
    InPlace,
    Copy,  // always into a copy in the output allocator
};

struct FilterOptions {
    DrawnFrames drawnFrames = DrawnFrames::InPlace;
};

HRESULT CreateSubtitleFilterWithOptions(const FilterOptions& options, REFIID riid, void** object);

class SubtitleFilter;

class InputPin final : public win::InputPinBase<InputPin> {
  public:
    explicit InputPin(SubtitleFilter& filter);

    // IPin
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP ReceiveCanBlock() override;

  private:
    friend class SubtitleFilter;
    friend class OutputPin;
    SubtitleFilter& filter_;
    // Changed only while stopped (connection), or on the streaming thread (a type
    // attached to a sample); guarded by the filter's lock, as are the connection
    // and its type.
    VideoFormat format_;
    bool usable_ = false;  // false after upstream switched to a type the filter cannot read
    std::vector<std::uint8_t> repacked_;  // a padded frame in packed rows, when converting it
    Microsoft::WRL::ComPtr<IMemAllocator> allocator_;
    bool readOnly_ = true;
    // Streaming state.
    std::atomic<bool> flushing_{false};
    std::atomic<bool> endOfStream_{false};
    std::atomic<REFERENCE_TIME> segmentStart_{0};
};

class OutputPin final : public win::OutputPinBase<OutputPin, IQualityControl, IMediaSeeking> {
  public:
    explicit OutputPin(SubtitleFilter& filter);

    // IPin
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override;

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* sender, Quality quality) override;
    STDMETHODIMP SetSink(IQualityControl* sink) override;

    // IMediaSeeking, answered by the upstream pin.
    STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  private:
    friend class SubtitleFilter;
    friend class InputPin;
    Microsoft::WRL::ComPtr<IMediaSeeking> UpstreamSeeking();
    HRESULT TryConnect(IPin* receivePin, const MediaType& type);
    HRESULT NegotiateAllocator(IMemInputPin* input, const VideoFormat& format);
    void ClearConnection();
    std::vector<MediaType> OfferedTypes();
    bool CanProduce(const AM_MEDIA_TYPE& type);
    // The receiving pin may ask about the connection while accepting it; it is
    // named as the peer once it took the allocator.
    bool Connected() const override { return connectedInput_ != nullptr; }

    SubtitleFilter& filter_;
    // Guarded by the filter's lock.
    Microsoft::WRL::ComPtr<IMemInputPin> connectedInput_;
    Microsoft::WRL::ComPtr<IMemAllocator> allocator_;
    Microsoft::WRL::ComPtr<IQualityControl> qualitySink_;
    VideoFormat format_;
};

class SubtitleFilter final : public win::ComObject<SubtitleFilter, IBaseFilter, IDirectVobSub> {
  public:
    explicit SubtitleFilter(const FilterOptions& options);
    ~SubtitleFilter() override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* classId) override;
    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeout, FILTER_STATE* state) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** pins) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* info) override;
    // IDirectVobSub
    STDMETHODIMP get_FileName(LPWSTR fileName) override;
    STDMETHODIMP put_FileName(LPCWSTR fileName) override;

  private:
    friend class InputPin;
    friend class OutputPin;

    // Streaming thread: one frame from upstream to downstream.
    HRESULT Deliver(IMediaSample* sample);
    void AdoptUpstreamType(const AM_MEDIA_TYPE& type);
    // Called with the filter's lock held, whenever the input's format changes.
    void InputFormatChanged();
    void AdoptDownstreamType(IMediaSample* sample);
    // The input's frame rate changed: MicroDVD cues are counted in frames.
    void SetFrameRate(REFERENCE_TIME avgTimePerFrame);

    FilterOptions options_;
    std::recursive_mutex lock_;  // state, connections, media types
    std::mutex streamLock_;      // held while a sample is being processed
    std::atomic<FILTER_STATE> state_{State_Stopped};
    Microsoft::WRL::ComPtr<IReferenceClock> clock_;
    IFilterGraph* graph_ = nullptr;  // not counted: the graph owns the filter
    WCHAR name_[MAX_FILTER_NAME] = {};
    InputPin input_{*this};
    OutputPin output_{*this};
    std::atomic<double> frameRate_{0};
    SubtitleTrack track_;
    PicturePainter painter_;  // streaming thread
};

}  // namespace subtitle_filter
