// The subtitle filter in a real graph: file source -> Wine's splitter and
// decoder -> the filter -> a null sink with no clock, against the same graph
// with a pass-through filter of this program's own in the filter's place. Each
// pair runs alternately several times; the fastest runs give the per-frame
// times and their ratio (the medians' ratio is printed beside it).
//
//   subtitle_filter_bench [repetitions [part of a graph's name]]
#include <dshow.h>
#include <dvdmedia.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/graph_support.h"
#include "subtitle_filter/direct_vob_sub.h"
#include "subtitle_filter/filter.h"
#include "subtitle_filter/media_type.h"
#include "subtitle_filter/subtitle_filter.h"
#include "win/list_enumerator.h"
#include "win/pin.h"
#include "win/unique_handle.h"

namespace {

using filter_tests::Adopt;
using filter_tests::FilterBase;
using filter_tests::PinOf;
using filter_tests::ProgramFolder;
using Microsoft::WRL::ComPtr;
using win::MediaType;

// Which video types a pin of this program takes.
enum class Accepts {
    AnyVideo,  // any subtype in a VIDEOINFOHEADER
    Rgb32,     // RGB32 only, as the GDI renderer
    Yv12,      // YV12 only
};

// Refuses a null type, anything but video, and formats other than VIDEOINFOHEADER, such as
// VIDEOINFOHEADER2. The size check comes with the format check, so a type that passes has a format
// block long enough to be read as a VIDEOINFOHEADER. ReceiveConnection and QueryAccept both ask
// here, so the two cannot disagree.
bool Acceptable(Accepts accepts, const AM_MEDIA_TYPE* type) {
    if (!type || type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo ||
        !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return false;
    switch (accepts) {
        case Accepts::AnyVideo:
            return true;
        case Accepts::Rgb32:
            return type->subtype == MEDIASUBTYPE_RGB32;
        case Accepts::Yv12:
            return type->subtype == MEDIASUBTYPE_YV12;
    }
    // Each enumerator returns inside the switch; this only gives a defined answer for a value
    // outside the enum.
    return false;
}

// An input pin: takes a connection of an acceptable type.
class InputPinBase : public win::InputPinBase<InputPinBase> {
  public:
    InputPinBase(FilterBase& owner, Accepts accepts)
        : win::InputPinBase<InputPinBase>(owner, L"In", owner.ConnectionLock()),
          accepts_(accepts) {}

    // Called by the upstream output pin while it connects. Nothing is stored until the checks have
    // passed, so a refusal leaves the pin as it was and upstream can try another type.
    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
        if (!connector || !type) return E_POINTER;
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        if (!Acceptable(accepts_, type)) return VFW_E_TYPE_NOT_ACCEPTED;
        connected_ = connector;
        type_ = MediaType(*type);
        return S_OK;
    }
    STDMETHODIMP Disconnect() override {
        if (!connected_) return S_FALSE;
        connected_.Reset();
        type_.Clear();
        // The allocator goes with the connection: PassThrough lends it on, and one left from an
        // earlier connection would hand downstream the wrong buffers.
        allocator_.Reset();
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override {
        return Acceptable(accepts_, type) ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override {
        // The list is empty on purpose: the pin has no preference, so upstream has to propose
        // types of its own and learn from ReceiveConnection whether they fit.
        return win::NewEnumerator<win::MediaTypeEnumerator>(&owner_, std::vector<MediaType>{},
                                                            types);
    }

    STDMETHODIMP GetAllocator(IMemAllocator** allocator) override {
        if (!allocator) return E_POINTER;
        *allocator = nullptr;
        // The pin offers no allocator, so upstream must bring one and name it through
        // NotifyAllocator. PassThrough depends on that call, as it has nothing else to lend
        // downstream.
        return VFW_E_NO_ALLOCATOR;
    }
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override {
        // The smart pointer takes its own reference and drops the previous allocator's. The
        // read-only flag is ignored, since neither filter built on this pin writes into samples.
        allocator_ = allocator;
        return S_OK;
    }
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

    const MediaType& type() const { return type_; }
    IMemAllocator* allocator() const { return allocator_.Get(); }

  private:
    const Accepts accepts_;
    ComPtr<IMemAllocator> allocator_;
};

// An output pin: offers the one type `Offered()` gives and lends downstream
// the allocator `Lend()` gives.
class OutputPinBase : public win::OutputPinBase<OutputPinBase> {
  public:
    explicit OutputPinBase(FilterBase& owner)
        : win::OutputPinBase<OutputPinBase>(owner, L"Out", owner.ConnectionLock()) {}

    IPin* peer() const { return connected_.Get(); }

    // Offers exactly one type and ignores the one the caller suggests. The allocator is obtained
    // before downstream is asked, so a failure in Lend leaves the other pin untouched. The members
    // are set only after downstream has taken both the type and the allocator.
    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE*) override {
        if (!receivePin) return E_POINTER;
        if (connected_) return VFW_E_ALREADY_CONNECTED;
        // PassThrough has no type to offer until its own input is connected, so its output cannot
        // be connected first.
        if (Offered().empty()) return VFW_E_NO_ACCEPTABLE_TYPES;
        ComPtr<IMemAllocator> lent;
        HRESULT hr = Lend(lent);
        if (FAILED(hr)) return hr;
        hr = receivePin->ReceiveConnection(this, &Offered().get());
        if (FAILED(hr)) return hr;
        ComPtr<IMemInputPin> input;
        hr = receivePin->QueryInterface(IID_PPV_ARGS(&input));
        if (SUCCEEDED(hr)) hr = input->NotifyAllocator(lent.Get(), FALSE);
        if (FAILED(hr)) {
            // Downstream already counts itself connected at this point, so it has to be told to
            // let go. This pin has stored nothing yet and needs no undoing.
            receivePin->Disconnect();
            return hr;
        }
        // The three are set together and cleared together in Disconnect. Other code tests `next`
        // or `allocator` alone to learn whether there is a downstream, so they must not get out of
        // step.
        connected_ = receivePin;
        next = input;
        allocator = lent;
        return S_OK;
    }
    STDMETHODIMP Disconnect() override {
        if (!connected_) return S_FALSE;
        connected_.Reset();
        // Left in place, this pointer would let PassThrough go on delivering to a pin that is no
        // longer connected.
        next.Reset();
        allocator.Reset();
        return S_OK;
    }
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override {
        // Only the subtype is compared, not size or format block. The emptiness test must come
        // before Offered() is dereferenced.
        return type && !Offered().empty() && type->subtype == Offered()->subtype ? S_OK : S_FALSE;
    }
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override {
        // Building the list allocates and may throw, and an exception must not leave a COM method,
        // so the work is done inside Guarded.
        return win::Guarded([&] {
            std::vector<MediaType> offered;
            if (!Offered().empty()) offered.push_back(Offered());
            return win::NewEnumerator<win::MediaTypeEnumerator>(&owner_, std::move(offered), types);
        });
    }
    ComPtr<IMemInputPin> next;
    ComPtr<IMemAllocator> allocator;  // the one lent downstream

  protected:
    // Returns a reference, so the type has to live in the filter or its pins, not in a temporary.
    // An empty type means that no connection is possible yet.
    virtual const MediaType& Offered() const = 0;
    // Called as a connection starts, before the downstream pin is asked.
    virtual HRESULT Lend(ComPtr<IMemAllocator>& allocator) = 0;

  private:
    // The connection's type is whatever is offered, so no second copy has to be kept in step with
    // it.
    const MediaType& ConnectionType() const override { return Offered(); }
};

// A renderer that renders nothing: counts the frames and notes the end.
class NullSink final : public FilterBase {
  public:
    explicit NullSink(Accepts accepts) : pin_(*this, accepts) {
        // Manual-reset and not signalled at first. Play waits on the event in PumpUntil and then
        // tests it once more; an auto-reset event would be used up by the first wait, and a
        // finished run would look like a timeout.
        ended_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }

    HANDLE ended() const { return ended_.get(); }
    // From the first frame to the end of the stream: start-up left out.
    double StreamingSeconds() const {
        // Counter ticks between the two stamps, divided by ticks per second: 3,000,000 ticks at
        // 10,000,000 a second give 0.3 s. The result means something only after a first frame and
        // the end of the stream have both been seen in this run.
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(last_.QuadPart - first_.QuadPart) /
               static_cast<double>(frequency.QuadPart);
    }
    int frames() const { return pin_.frames; }
    GUID subtype() const { return pin_.type()->subtype; }

    STDMETHODIMP Pause() override {
        // Only the step from stopped starts a new count; pausing a running graph keeps the frames
        // counted so far. The reset is done before the base class handles the state, because
        // Receive refuses samples while the filter is stopped.
        if (state_ == State_Stopped) {
            ResetEvent(ended_.get());
            // A zero count also makes the next Receive stamp the start time again.
            pin_.frames = 0;
        }
        return FilterBase::Pause();
    }

  private:
    std::vector<IPin*> Pins() override { return {&pin_}; }

    class Pin final : public InputPinBase {
      public:
        Pin(NullSink& sink, Accepts accepts) : InputPinBase(sink, accepts), sink_(sink) {}
        STDMETHODIMP Receive(IMediaSample* sample) override {
            if (!sample) return E_POINTER;
            if (sink_.state_ == State_Stopped) return VFW_E_WRONG_STATE;
            // The increment yields the old value, so only the sample that finds 0 stamps the
            // start. The time runs from the arrival of the first frame, which leaves that frame's
            // own decoding and filtering out.
            if (frames++ == 0) QueryPerformanceCounter(&sink_.first_);
            return S_OK;
        }
        STDMETHODIMP EndOfStream() override {
            // The time is stamped before the event is set, so whoever wakes on the event reads a
            // finished value.
            QueryPerformanceCounter(&sink_.last_);
            SetEvent(sink_.ended_.get());
            return S_OK;
        }
        // The sink queues nothing, so a flush has nothing to throw away.
        STDMETHODIMP BeginFlush() override { return S_OK; }
        STDMETHODIMP EndFlush() override { return S_OK; }
        STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

        // Counted on the streaming thread and read by the thread that runs Play, hence atomic.
        std::atomic<int> frames{0};

      private:
        NullSink& sink_;
    };

    Pin pin_;
    win::UniqueHandle ended_;
    LARGE_INTEGER first_{}, last_{};
};

// Hands every sample on untouched, in the upstream allocator's buffer, with
// the type it came in: the graph as if no filter were there.
class PassThrough final : public FilterBase {
  public:
    explicit PassThrough(Accepts accepts) : input_(*this, accepts), output_(*this) {}

  private:
    std::vector<IPin*> Pins() override { return {&input_, &output_}; }

    class Output;

    class Input final : public InputPinBase {
      public:
        Input(PassThrough& filter, Accepts accepts)
            : InputPinBase(filter, accepts), filter_(filter) {}
        // Delivers on the caller's own thread and returns downstream's answer unchanged, so
        // upstream learns at once when downstream refuses or wants no more samples. Nothing is
        // copied or queued here.
        STDMETHODIMP Receive(IMediaSample* sample) override {
            IMemInputPin* next = filter_.output_.next.Get();
            return next ? next->Receive(sample) : VFW_E_NOT_CONNECTED;
        }
        STDMETHODIMP EndOfStream() override {
            // End of stream, flushes and segments are IPin calls and so go through the peer, while
            // samples go through its IMemInputPin. With no downstream there is nobody to tell, and
            // S_OK keeps upstream going.
            IPin* next = filter_.output_.peer();
            return next ? next->EndOfStream() : S_OK;
        }
        STDMETHODIMP BeginFlush() override {
            IPin* next = filter_.output_.peer();
            return next ? next->BeginFlush() : S_OK;
        }
        STDMETHODIMP EndFlush() override {
            IPin* next = filter_.output_.peer();
            return next ? next->EndFlush() : S_OK;
        }
        STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
            IPin* next = filter_.output_.peer();
            return next ? next->NewSegment(start, stop, rate) : S_OK;
        }

      private:
        PassThrough& filter_;
    };

    // Lends downstream the allocator upstream chose, so samples pass as they came.
    class Output final : public OutputPinBase {
      public:
        explicit Output(PassThrough& filter) : OutputPinBase(filter), filter_(filter) {}

      private:
        // The input's own type, by reference: what came in is what goes out. It is empty while the
        // input is unconnected, which makes Connect refuse.
        const MediaType& Offered() const override { return filter_.input_.type(); }
        HRESULT Lend(ComPtr<IMemAllocator>& allocator) override {
            allocator = filter_.input_.allocator();
            // Fails when upstream has not named an allocator yet; without it there are no buffers
            // that could pass through unchanged.
            return allocator ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
        }

        PassThrough& filter_;
    };

    Input input_;
    Output output_;
};

// Pushes the same decoded frame `count` times as fast as downstream takes it,
// from one buffer of its own allocator (as Wine's splitter delivers): the
// filter's own cost per frame, with no decoder beside it.
class FrameSource final : public FilterBase {
  public:
    // `output_` is declared before `type_` and so is built first. Its constructor may only keep
    // the reference to this filter; calling Offered() there would read a type that does not exist
    // yet.
    FrameSource(const MediaType& type, int count) : output_(*this), type_(type), count_(count) {}

    IPin* output() { return &output_; }

    // The order matters: ask the thread to end, wait for it, then decommit. The thread writes into
    // the allocator's buffer and calls downstream, so neither may be taken away while it still
    // runs.
    STDMETHODIMP Stop() override {
        if (thread_) {
            stop_ = true;
            WaitForSingleObject(thread_.get(), INFINITE);
            // An empty handle is also what allows a later Run to start a new thread.
            thread_.reset();
        }
        if (output_.allocator) output_.allocator->Decommit();
        return FilterBase::Stop();
    }
    STDMETHODIMP Pause() override {
        // GetBuffer fails on an allocator that is not committed, so this is done on leaving the
        // stopped state and undone in Stop. An unconnected source has no allocator and skips the
        // step.
        if (state_ == State_Stopped && output_.allocator) {
            const HRESULT hr = output_.allocator->Commit();
            if (FAILED(hr)) return hr;
        }
        return FilterBase::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME start) override {
        // Run may be called straight from stopped; going through Pause commits the allocator
        // before the thread asks it for a buffer.
        if (state_ == State_Stopped) Pause();
        const HRESULT hr = FilterBase::Run(start);
        // The handle stays set after the thread has finished, so a second Run without a Stop
        // between does not push the frames again.
        if (!thread_ && output_.next) {
            // Cleared before the thread exists; otherwise the flag left by the last Stop would end
            // the new loop at once.
            stop_ = false;
            thread_.reset(CreateThread(nullptr, 0, &FrameSource::Stream, this, 0, nullptr));
        }
        return hr;
    }

  private:
    ~FrameSource() override = default;
    std::vector<IPin*> Pins() override { return {&output_}; }

    // The thread's whole life: announce a segment, push the samples, announce the end. `self`
    // stays valid because Stop waits for this thread. The end of stream is sent however the loop
    // was left, so the sink's event is set and Play need not sit out its time limit.
    static DWORD WINAPI Stream(void* self) {
        auto& source = *static_cast<FrameSource*>(self);
        // Times are in units of 100 ns: 300 frames of 400,000 make 120,000,000, a segment of 12 s.
        source.output_.peer()->NewSegment(0, source.count_ * kFrameTime, 1.0);
        bool filled = false;
        for (int i = 0; i < source.count_ && !source.stop_; ++i) {
            ComPtr<IMediaSample> sample;
            // There is a single buffer, so this call waits until downstream has released the
            // previous sample. That keeps one frame in flight at a time and sets the pace by
            // downstream's speed.
            if (FAILED(source.output_.allocator->GetBuffer(&sample, nullptr, nullptr, 0))) break;
            // The same memory comes back on each round, so one fill is enough. It happens before
            // the first sample is delivered, and therefore before the sink starts its clock.
            if (!filled) {
                BYTE* data = nullptr;
                // The bytes run from 96 to 159. For b = 100: 700 >> 4 is 43, 43 % 64 is 43, and
                // the byte is 139.
                sample->GetPointer(&data);
                // A mid-grey picture with some texture.
                for (long b = 0; b < sample->GetSize(); ++b)
                    data[b] = static_cast<BYTE>(96 + (b * 7 >> 4) % 64);
                filled = true;
            }
            // The allocator may give a larger buffer than was asked for; the sample has to state
            // how much of it is picture.
            sample->SetActualDataLength(static_cast<long>(source.type_->lSampleSize));
            // Consecutive 40 ms spans: frame 3 runs from 1,200,000 to 1,600,000, which is 120 to
            // 160 ms.
            REFERENCE_TIME start = i * kFrameTime;
            REFERENCE_TIME stop = start + kFrameTime;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            // Compared with S_OK and not tested with FAILED, because S_FALSE is a success code by
            // which downstream says it wants no more samples.
            if (source.output_.next->Receive(sample.Get()) != S_OK) break;
        }
        source.output_.peer()->EndOfStream();
        return 0;
    }

    // Lends an allocator of its own with one buffer of a frame's size.
    class Output final : public OutputPinBase {
      public:
        explicit Output(FrameSource& source) : OutputPinBase(source), source_(source) {}

      private:
        const MediaType& Offered() const override { return source_.type_; }
        HRESULT Lend(ComPtr<IMemAllocator>& allocator) override {
            HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_PPV_ARGS(&allocator));
            // One buffer of a frame's size, byte alignment, no prefix. Stream relies on the count
            // of one when it fills the picture only once.
            ALLOCATOR_PROPERTIES wanted{1, static_cast<long>(source_.type_->lSampleSize), 1, 0};
            ALLOCATOR_PROPERTIES actual{};
            // This must come before Commit, which Pause calls later: a committed allocator does
            // not accept new properties.
            if (SUCCEEDED(hr)) hr = allocator->SetProperties(&wanted, &actual);
            return hr;
        }

        FrameSource& source_;
    };

    // In units of 100 ns, so 40 ms. Play passes the same 400000 to MakeVideoType; the type and the
    // time stamps agree only while both are changed together.
    static constexpr REFERENCE_TIME kFrameTime = 400000;  // 25 frames a second
    Output output_;
    MediaType type_;
    int count_;
    win::UniqueHandle thread_;
    // Set by the thread that calls Stop and read by the streaming thread between samples.
    std::atomic<bool> stop_{false};
};

// The media folder must exist already, since ofstream creates no folders. Binary mode keeps the
// line ends as written. The temporary stream is closed at the end of its statement, so the text is
// on file before a graph opens it.
std::wstring WriteSubtitles(const wchar_t* name, const char* text) {
    const std::wstring path = ProgramFolder() + L"media\\" + name;
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::trunc) << text;
    return path;
}

const char* NameOf(const GUID& subtype) {
    if (subtype == MEDIASUBTYPE_RGB32) return "RGB32";
    if (subtype == MEDIASUBTYPE_YV12) return "YV12";
    if (subtype == MEDIASUBTYPE_YUY2) return "YUY2";
    if (subtype == MEDIASUBTYPE_NV12) return "NV12";
    // I420 has no constant of its own among those used here, so its subtype is built from the
    // four-character code.
    if (subtype ==
        subtitle_filter::FourccSubtype(subtitle_filter::FourccOf(frames::PixelFormat::I420)))
        return "I420";
    return "other";
}

// Read only when Setup::clip is null. `frames` is the number of frames to push, not a rate.
struct Pushed {
    frames::PixelFormat format;
    int width, height, frames;
};

// Describes one graph for Play. `withFilter` decides which fields count: `subtitles` applies to
// the filter only and `middle` to the pass-through only. The last two fields have defaults, so a
// row may leave them out. `subtitles` points to a string of main, which has to outlive the run.
struct Setup {
    const wchar_t* clip;  // null: frames from a FrameSource
    bool withFilter;
    const std::wstring* subtitles;  // for the filter
    Accepts middle;                 // what the pass-through takes
    Accepts sink;
    GUID forceInput = GUID_NULL;  // the decoder's type into the middle filter
    Pushed pushed{};
};

// `hr` holds the first failure; the figures are to be used only when it is a success. `frames`
// counts the intervals between frames, one fewer than the frames received.
struct Timing {
    HRESULT hr = S_OK;
    double seconds = 0;
    int frames = 0;
    std::string in, out;  // subtypes around the middle filter
};

// Waits while still dispatching messages, because the calling thread entered a single-threaded
// apartment and calls or windows belonging to it would otherwise stall. It returns in the same way
// for the event and for the time limit, so the caller must test the event afterwards.
void PumpUntil(HANDLE event, DWORD milliseconds) {
    const DWORD until = GetTickCount() + milliseconds;
    for (;;) {
        const DWORD now = GetTickCount();
        // The signed difference still works when the tick count wraps: with `until` at 0x10 and
        // `now` at 0xFFFFFFF0 it is 32 ms left, where a plain comparison would call the time up.
        if (static_cast<int>(until - now) <= 0) return;
        const DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, until - now, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return;
        // The queue is emptied completely, since the next wait wakes only for new input and not
        // for messages already seen and left behind.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

// Builds the graph, runs it, and times the sink's first frame to its end of stream.
Timing Play(const Setup& setup) {
    // Each step that can fail stores its result in `t.hr` and returns at once; the graph and the
    // filters are held by locals, which let go of them on any way out.
    Timing t;
    filter_tests::Graph graph;
    ComPtr<FrameSource> pusher;
    if (setup.clip) {
        if (FAILED(t.hr = graph.Open(ProgramFolder() + L"media\\" + setup.clip))) return t;
    } else {
        if (FAILED(t.hr = graph.Create())) return t;
        const Pushed& p = setup.pushed;
        pusher = Adopt(new FrameSource(
            subtitle_filter::MakeVideoType(p.format, p.width, p.height, 400000), p.frames));
        graph.source = pusher;
        graph.graph->AddFilter(pusher.Get(), L"Source");
    }

    ComPtr<IBaseFilter> middle;
    if (setup.withFilter) {
        if (FAILED(t.hr = subtitle_filter::CreateSubtitleFilter(IID_PPV_ARGS(&middle)))) return t;
        ComPtr<IDirectVobSub> control;
        middle->QueryInterface(IID_IDirectVobSub, reinterpret_cast<void**>(control.GetAddressOf()));
        control->put_FileName(setup.subtitles ? setup.subtitles->c_str() : nullptr);
    } else {
        middle = Adopt(new PassThrough(setup.middle));
    }
    const ComPtr<NullSink> sink = Adopt(new NullSink(setup.sink));
    graph.graph->AddFilter(middle.Get(), L"Middle");
    graph.graph->AddFilter(sink.Get(), L"Sink");

    // The middle filter's input is connected before its output, because the pass-through gets both
    // its type and its allocator from upstream.
    const ComPtr<IPin> input = PinOf(middle.Get(), PINDIR_INPUT);
    if (FAILED(t.hr = pusher ? graph.graph->ConnectDirect(pusher->output(), input.Get(), nullptr)
                             : graph.RenderVideo(middle.Get())))
        return t;
    // Done before the output is rendered, so that what follows is negotiated against the final
    // input type. The pass-through needs no forcing: its input refuses other types by itself.
    if (setup.forceInput != GUID_NULL &&
        FAILED(t.hr = graph.ForceInputSubtype(input.Get(), setup.forceInput)))
        return t;
    // The builder may put a converter between the two filters when the sink does not take the
    // middle filter's type directly, as can happen in the RGB32 rows.
    if (FAILED(t.hr = graph.builder->RenderStream(nullptr, &MEDIATYPE_Video, middle.Get(), nullptr,
                                                  sink.Get())))
        return t;
    // The call fills in a format block that belongs to the caller, hence the release after the
    // subtype has been read.
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(input->ConnectionMediaType(&type))) {
        t.in = NameOf(type.subtype);
        win::FreeMediaTypeContents(type);
    }
    // The type that reached the sink. After an inserted converter this is the converter's output,
    // not the middle filter's.
    t.out = NameOf(sink->subtype());

    graph.RunWithoutClock();
    PumpUntil(sink->ended(), 120000);
    // PumpUntil does not say why it returned. A wait of zero tells the end of the stream from the
    // two-minute limit, which is reported as E_ABORT.
    if (WaitForSingleObject(sink->ended(), 0) != WAIT_OBJECT_0) t.hr = E_ABORT;
    graph.Stop();
    t.seconds = sink->StreamingSeconds();
    // The clock starts when the first frame arrives, so 250 frames are timed over 249 intervals.
    t.frames = sink->frames() - 1;  // intervals after the first frame
    return t;
}

// Takes a copy, so the caller's runs keep their order. For an even count it gives the upper of the
// two middle values: 3 for 1, 2, 3, 4. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A pair of graphs that differ in the middle filter. `goal` is the highest accepted quotient of
// filter time by baseline time: 1.03 allows the filter 3 % more per frame.
struct Row {
    const char* name;
    Setup baseline;
    Setup filter;
    double goal;  // on the ratio; 0: none
};

}  // namespace

int main(int argc, char** argv) {
    // At least one run: text that is not a number reads as 0 and is raised to 1.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    CoInitialize(nullptr);
    // The file holds a cue, but one ten hours in, so these rows measure a loaded filter with
    // nothing to draw.
    const std::wstring never = WriteSubtitles(L"never.srt",
                                              "1\r\n10:00:00,000 --> 10:00:05,000\r\n"
                                              "Not due while the clip plays\r\n");
    // One cue that stays the same from the first frame to the last, in contrast to the moving one
    // below.
    const std::wstring always = WriteSubtitles(L"always.srt",
                                               "1\r\n00:00:00,000 --> 10:00:00,000\r\n"
                                               "Two lines of subtitles, drawn into every frame\r\n"
                                               "of the clip, as long as it plays\r\n");
    // An outlined two-line dialogue cue that moves, so it is drawn anew every frame.
    const std::wstring moving = WriteSubtitles(
        L"moving.ass",
        "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 1920\r\nPlayResY: 1080\r\n\r\n"
        "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
        "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, "
        "Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n"
        "Style: Default,Tahoma,64,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,"
        "0,0,1,3,2,2,60,60,60,1\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, "
        "MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: 0,0:00:00.00,10:00:00.00,Default,,0,0,0,,{\\move(700,900,1220,700,0,8000)}"
        "Two lines of subtitles, moving in every frame\\Nof the clip, as long as it plays\r\n");

    const GUID yv12 = MEDIASUBTYPE_YV12;
    const GUID none = GUID_NULL;
    using frames::PixelFormat;
    const Pushed yv12At1080{PixelFormat::Yv12, 1920, 1080, 300};
    const Pushed i420At1080{PixelFormat::I420, 1920, 1080, 300};
    const Pushed yv12At2160{PixelFormat::Yv12, 3840, 2160, 150};
    const Pushed i420At2160{PixelFormat::I420, 3840, 2160, 150};
    // In the rows with YV12 input the two sides get the type by different means: the pass-through
    // accepts nothing else, while the filter, which may take other types too, has it forced
    // through `forceInput`.
    const Row rows[] = {
        {"1080p, no cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo},
         {L"clip1080.mp4", true, &never, Accepts::AnyVideo, Accepts::AnyVideo},
         1.03},
        {"1080p YV12 in, no cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::Yv12, Accepts::AnyVideo},
         {L"clip1080.mp4", true, &never, Accepts::AnyVideo, Accepts::AnyVideo, yv12},
         1.03},
        {"1080p, two-line cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo},
         {L"clip1080.mp4", true, &always, Accepts::AnyVideo, Accepts::AnyVideo},
         1.10},
        {"1080p YV12 in, two-line cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::Yv12, Accepts::AnyVideo},
         {L"clip1080.mp4", true, &always, Accepts::AnyVideo, Accepts::AnyVideo, yv12},
         1.10},
        {"1080p, moving two-line cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo},
         {L"clip1080.mp4", true, &moving, Accepts::AnyVideo, Accepts::AnyVideo},
         1.10},
        {"1080p to RGB32, no cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::Rgb32, Accepts::Rgb32},
         {L"clip1080.mp4", true, &never, Accepts::AnyVideo, Accepts::Rgb32},
         0},
        {"1080p to RGB32, two-line cue due",
         {L"clip1080.mp4", false, nullptr, Accepts::Rgb32, Accepts::Rgb32},
         {L"clip1080.mp4", true, &always, Accepts::AnyVideo, Accepts::Rgb32},
         0},
        {"4K, two-line cue due",
         {L"clip2160.mp4", false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo},
         {L"clip2160.mp4", true, &always, Accepts::AnyVideo, Accepts::AnyVideo},
         0},
        // Decoded frames pushed from memory: the filter's cost per frame alone.
        {"pushed 1080p YV12, no cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         {nullptr, true, &never, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         0},
        {"pushed 1080p YV12, two-line cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         {nullptr, true, &always, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         0},
        {"pushed 1080p YV12, moving cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         {nullptr, true, &moving, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At1080},
         0},
        {"pushed 1080p I420, two-line cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, i420At1080},
         {nullptr, true, &always, Accepts::AnyVideo, Accepts::AnyVideo, none, i420At1080},
         0},
        {"pushed 1080p I420 to RGB32, cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, i420At1080},
         {nullptr, true, &always, Accepts::AnyVideo, Accepts::Rgb32, none, i420At1080},
         0},
        {"pushed 4K YV12, two-line cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At2160},
         {nullptr, true, &always, Accepts::AnyVideo, Accepts::AnyVideo, none, yv12At2160},
         0},
        {"pushed 4K I420, two-line cue due",
         {nullptr, false, nullptr, Accepts::AnyVideo, Accepts::AnyVideo, none, i420At2160},
         {nullptr, true, &always, Accepts::AnyVideo, Accepts::AnyVideo, none, i420At2160},
         0},
    };

    // Per frame, the fastest of the runs (the one least disturbed by whatever
    // else the machine does) and, beside it, the ratio of the medians.
    std::printf("%-38s %-14s %-14s %9s %9s %8s %7s %7s\n", "graph", "pass-through", "filter",
                "base ms", "filter ms", "cost ms", "ratio", "median");
    int failures = 0;
    const char* only = argc > 2 ? argv[2] : "";
    for (const Row& row : rows) {
        // A case-sensitive search within the name: "4K" picks three rows, one from a clip and two
        // pushed.
        if (!std::strstr(row.name, only)) continue;
        std::vector<double> base, with;
        Timing lastBase, lastWith;
        // The two graphs take turns, so a slow spell of the machine falls on both sides and not on
        // one of them alone.
        for (int i = 0; i < repetitions; ++i) {
            lastBase = Play(row.baseline);
            lastWith = Play(row.filter);
            // Leaves the lists shorter than `repetitions`, which is how the test after the loop
            // knows that a run failed.
            if (FAILED(lastBase.hr) || FAILED(lastWith.hr) || lastBase.frames == 0 ||
                lastWith.frames == 0)
                break;
            // Milliseconds per interval: 0.498 s over 249 intervals is 2 ms.
            base.push_back(lastBase.seconds * 1000 / lastBase.frames);
            with.push_back(lastWith.seconds * 1000 / lastWith.frames);
        }
        // Both lists grow together, so checking one is enough. `lastBase` and `lastWith` still
        // hold the pair that failed.
        if (base.size() != static_cast<std::size_t>(repetitions)) {
            std::printf("%-38s failed: 0x%08lX / 0x%08lX, %d / %d frames\n", row.name,
                        static_cast<unsigned long>(lastBase.hr),
                        static_cast<unsigned long>(lastWith.hr), lastBase.frames, lastWith.frames);
            ++failures;
            continue;
        }
        const double b = *std::min_element(base.begin(), base.end());
        const double f = *std::min_element(with.begin(), with.end());
        const std::string inOut = lastBase.in + ">" + lastBase.out;
        const std::string filterInOut = lastWith.in + ">" + lastWith.out;
        // With 2.0 ms for the pass-through and 2.1 ms for the filter the cost is 0.100 ms and the
        // ratio 1.050, which meets a goal of 1.10 and misses one of 1.03. The line is finished
        // further down, after the goal.
        std::printf("%-38s %-14s %-14s %9.3f %9.3f %8.3f %7.3f %7.3f", row.name, inOut.c_str(),
                    filterInOut.c_str(), b, f, f - b, f / b, Median(with) / Median(base));
        // A missed goal is only printed. It does not count as a failure and leaves the exit code
        // alone.
        if (row.goal > 0)
            std::printf("  goal <= %.2f%s", row.goal, f / b <= row.goal ? "" : "  MISSED");
        std::printf("  (%d frames, %d runs)\n", lastWith.frames, repetitions);
        // A row takes long to measure; flushing shows it at once even when the output goes to a
        // file or a pipe.
        std::fflush(stdout);
    }
    // The graphs and interface pointers were locals of Play and are gone by now, as they must be
    // before COM is shut down.
    CoUninitialize();
    // Nonzero when at least one row could not be played through.
    return failures == 0 ? 0 : 1;
}
