/*
 * Takes video samples from upstream, draws the subtitles due at their time and passes them on.
 * Deliver does the work for each sample: it adopts a changed input type, asks the track for a
 * picture, then forwards the sample, draws into it in place, or copies it into a buffer from the
 * output's allocator and draws there. Pause commits that allocator before streaming and Stop
 * decommits it. The lock guards state and formats, while a separate stream lock lets Stop wait for
 * the streaming thread.
 */
#include "subtitle_filter/subtitle_filter.h"

#include <cwchar>
#include <exception>
#include <new>

#include "subtitle_filter/filter.h"
#include "subtitle_filter/frame_copy.h"
#include "frames/frame_planes.h"
#include "win/com_boundary.h"
#include "win/list_enumerator.h"

namespace subtitle_filter {

using Microsoft::WRL::ComPtr;

namespace {

// Milliseconds of stream time, rounded down also before zero (preroll).
std::int64_t StreamMilliseconds(REFERENCE_TIME time) {
    // Plain division would round towards zero: -1 has to give -(10000 / 10000) = -1 rather than 0,
    // and -10001 gives -(20000 / 10000) = -2.
    return time >= 0 ? time / 10000 : -((-time + 9999) / 10000);
}

}  // namespace

HRESULT CreateSubtitleFilterWithOptions(const FilterOptions& options, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    auto* filter = new (std::nothrow) SubtitleFilter(options);
    if (!filter) return E_OUTOFMEMORY;
    const HRESULT hr = filter->QueryInterface(riid, object);
    // Gives up the reference held since creation: the caller's is then the only one, or, if the
    // interface was not found, the filter is destroyed here.
    filter->Release();
    return hr;
}

HRESULT CreateSubtitleFilter(REFIID riid, void** object) {
    return CreateSubtitleFilterWithOptions(FilterOptions{}, riid, object);
}

SubtitleFilter::SubtitleFilter(const FilterOptions& options) : options_(options) {}
SubtitleFilter::~SubtitleFilter() = default;

STDMETHODIMP SubtitleFilter::GetClassID(CLSID* classId) {
    if (!classId) return E_POINTER;
    *classId = CLSID_SubplayerSubtitleFilter;
    return S_OK;
}

// The two locks are taken one after the other, not nested: Deliver takes lock_ when a type
// changes, so waiting for the streaming thread with lock_ held could deadlock.
STDMETHODIMP SubtitleFilter::Stop() {
    {
        std::lock_guard guard(lock_);
        // Decommitting wakes a streaming thread waiting for an output buffer.
        if (output_.allocator_) output_.allocator_->Decommit();
        state_ = State_Stopped;
    }
    // Wait until the streaming thread has left the filter.
    std::lock_guard stream(streamLock_);
    return S_OK;
}

STDMETHODIMP SubtitleFilter::Pause() {
    std::lock_guard guard(lock_);
    // Only leaving the stopped state prepares for streaming; pausing while running just changes
    // the state. If the commit fails, the filter stays stopped.
    if (state_ == State_Stopped) {
        input_.endOfStream_ = false;
        painter_.Forget();
        if (output_.allocator_) {
            const HRESULT hr = output_.allocator_->Commit();
            if (FAILED(hr)) return hr;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

STDMETHODIMP SubtitleFilter::Run(REFERENCE_TIME) {
    std::lock_guard guard(lock_);
    if (state_ == State_Stopped) {
        // Commits the allocator on the way. Pause takes lock_ again, which needs a recursive lock.
        const HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    state_ = State_Running;
    return S_OK;
}

// State changes are complete when Stop, Pause or Run returns, so there is nothing to wait for and
// the timeout is ignored.
STDMETHODIMP SubtitleFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    *state = state_;
    return S_OK;
}

STDMETHODIMP SubtitleFilter::SetSyncSource(IReferenceClock* clock) {
    std::lock_guard guard(lock_);
    clock_ = clock;
    return S_OK;
}

STDMETHODIMP SubtitleFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock) return E_POINTER;
    std::lock_guard guard(lock_);
    *clock = clock_.Get();
    if (*clock) (*clock)->AddRef();
    return S_OK;
}

STDMETHODIMP SubtitleFilter::EnumPins(IEnumPins** pins) {
    return win::Guarded([&] {
        return win::NewEnumerator<win::PinEnumerator>(
            static_cast<IBaseFilter*>(this),
            std::vector<ComPtr<IPin>>{static_cast<IPin*>(&input_), static_cast<IPin*>(&output_)},
            pins);
    });
}

STDMETHODIMP SubtitleFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin) return E_POINTER;
    if (std::wcscmp(id, L"In") == 0) {
        *pin = &input_;
    } else if (std::wcscmp(id, L"Out") == 0) {
        *pin = &output_;
    } else {
        *pin = nullptr;
        return VFW_E_NOT_FOUND;
    }
    (*pin)->AddRef();
    return S_OK;
}

STDMETHODIMP SubtitleFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info) return E_POINTER;
    std::lock_guard guard(lock_);
    std::wmemcpy(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    // The caller receives its own reference and has to release it.
    if (graph_) graph_->AddRef();
    return S_OK;
}

STDMETHODIMP SubtitleFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    std::lock_guard guard(lock_);
    graph_ = graph;
    win::CopyName(name ? name : L"", name_, MAX_FILTER_NAME);
    return S_OK;
}

STDMETHODIMP SubtitleFilter::QueryVendorInfo(LPWSTR* info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP SubtitleFilter::get_FileName(LPWSTR fileName) {
    return win::Guarded([&]() -> HRESULT {
        if (!fileName) return E_POINTER;
        const std::wstring name = track_.FileName();
        // The caller's buffer is taken to hold MAX_PATH (260) characters, so a name of 300 is cut
        // to 259 plus the terminator.
        const std::size_t length = name.size() < MAX_PATH ? name.size() : MAX_PATH - 1;
        std::wmemcpy(fileName, name.data(), length);
        fileName[length] = L'\0';
        return S_OK;
    });
}

STDMETHODIMP SubtitleFilter::put_FileName(LPCWSTR fileName) {
    return win::Guarded([&]() -> HRESULT {
        // A file that cannot be read leaves no subtitles; the video plays all the same.
        track_.Load(fileName, frameRate_.load());
        return S_OK;
    });
}

void SubtitleFilter::SetFrameRate(REFERENCE_TIME avgTimePerFrame) {
    // Without a frame time the earlier rate stays in force. Otherwise, in units of 100 ns, 400000
    // gives 10000000 / 400000 = 25 frames per second.
    if (avgTimePerFrame <= 0) return;
    const double rate = 10000000.0 / static_cast<double>(avgTimePerFrame);
    frameRate_ = rate;
    track_.SetFrameRate(rate);
}

void SubtitleFilter::AdoptUpstreamType(const AM_MEDIA_TYPE& type) {
    const auto format = DescribeVideoType(type);
    std::lock_guard guard(lock_);
    input_.type_ = MediaType(type);
    // Set before InputFormatChanged, which may clear it again. For a type that cannot be
    // described, format_ keeps its old value, so usable_ has to be checked before relying on it.
    input_.usable_ = format.has_value();
    if (format) input_.format_ = *format;
    InputFormatChanged();
}

void SubtitleFilter::InputFormatChanged() {
    try {
        // Only padded input needs the intermediate buffer, which holds one frame in the packed
        // layout. If it cannot be allocated, the input counts as unusable.
        if (input_.format_.padded)
            input_.repacked_.resize(frames::FrameByteSize(input_.format_.layout));
        else
            input_.repacked_ = {};
    } catch (const std::exception&) {
        input_.usable_ = false;
    }
}

void SubtitleFilter::AdoptDownstreamType(IMediaSample* sample) {
    AM_MEDIA_TYPE* type = nullptr;
    // GetMediaType answers S_FALSE when the sample carries no new type, hence the comparison with
    // S_OK instead of SUCCEEDED.
    if (sample->GetMediaType(&type) != S_OK || !type) return;
    // The renderer asks for another layout (a new stride, say) from this sample on.
    if (const auto format = DescribeVideoType(*type);
        format && CanCopy(input_.format_.layout, format->layout)) {
        std::lock_guard guard(lock_);
        output_.type_ = MediaType(*type);
        output_.format_ = *format;
        painter_.Forget();
    }
    // The sample handed out a copy, which is freed whether or not the type was adopted.
    DeleteMediaType(type);
}

HRESULT SubtitleFilter::Deliver(IMediaSample* sample) {
    IMemInputPin* downstream = output_.connectedInput_.Get();
    if (!downstream || !output_.allocator_) return VFW_E_NOT_CONNECTED;

    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        AdoptUpstreamType(*changed);
        DeleteMediaType(changed);
    }
    const frames::FrameLayout& in = input_.format_.layout;

    BYTE* source = nullptr;
    // A sample shorter than one frame counts as unreadable, so that copying and drawing do not run
    // past its data.
    const bool readable = input_.usable_ && SUCCEEDED(sample->GetPointer(&source)) && source &&
                          sample->GetActualDataLength() >= input_.format_.frameSize;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);

    const Picture* picture = nullptr;
    // Sample times count from the start of the segment, cues from the start of the stream: a
    // sample at 0.5 s in a segment starting at 60 s looks up 60500 ms. Without a time there is no
    // picture.
    if (readable && SUCCEEDED(timed))
        picture = track_.PictureAt(StreamMilliseconds(start + input_.segmentStart_.load()),
                                   in.width, in.height);

    // With nothing to draw and the same layout on both sides, the upstream
    // sample goes on as it is, as if the filter were not there.
    const bool sameLayout =
        input_.usable_ && !input_.format_.padded && SameLayout(in, output_.format_.layout);
    // Drawing in place changes the upstream buffer itself, so it must be writable, and it saves
    // the copy only if the renderer takes the same layout.
    if (picture && sameLayout && readable && !input_.readOnly_ &&
        options_.drawnFrames == DrawnFrames::InPlace) {
        painter_.Draw(*picture, source, in);
        return downstream->Receive(sample);
    }
    if (!picture && sameLayout) return downstream->Receive(sample);
    if (!readable || !CanCopy(in, output_.format_.layout)) {
        // A frame the filter cannot read goes through untouched where the types
        // allow it; otherwise it is dropped rather than failing the stream.
        return sameLayout || !input_.usable_ ? downstream->Receive(sample) : S_OK;
    }

    ComPtr<IMediaSample> copy;
    // May block until the renderer frees a buffer. Deliver does not hold lock_ here, so Stop can
    // decommit the allocator; the call then fails and the error goes upstream.
    HRESULT hr =
        output_.allocator_->GetBuffer(copy.GetAddressOf(), SUCCEEDED(timed) ? &start : nullptr,
                                      SUCCEEDED(timed) ? &stop : nullptr, 0);
    if (FAILED(hr)) return hr;
    AdoptDownstreamType(copy.Get());
    const frames::FrameLayout& out = output_.format_.layout;
    BYTE* target = nullptr;
    // Checked after AdoptDownstreamType, as a wider stride raises frameSize. A buffer that is too
    // small drops this frame without stopping the stream.
    if (FAILED(copy->GetPointer(&target)) || !target || copy->GetSize() < output_.format_.frameSize)
        return S_OK;

    // The layouts are compared afresh, since the output's may just have changed. Padded input is
    // repacked straight into the target when they match; otherwise it goes through repacked_,
    // because CopyFrame needs a source that a FrameLayout can describe.
    if (!input_.format_.padded) {
        CopyFrame(source, in, target, out);
    } else if (SameLayout(in, out)) {
        RepackFrame(source, *input_.format_.padded, target, out);
    } else {
        RepackFrame(source, *input_.format_.padded, input_.repacked_.data(), in);
        CopyFrame(input_.repacked_.data(), in, target, out);
    }
    // Drawn last, in the output's layout, because the copy would overwrite it.
    if (picture) painter_.Draw(*picture, target, out);

    // Allocator buffers are reused, so the length, times and flags are all written anew, and
    // absent times are cleared, rather than leaving an earlier frame's values.
    copy->SetActualDataLength(static_cast<long>(output_.format_.frameSize));
    if (SUCCEEDED(timed))
        copy->SetTime(&start, timed == VFW_S_NO_STOP_TIME ? nullptr : &stop);
    else
        copy->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    if (SUCCEEDED(sample->GetMediaTime(&mediaStart, &mediaStop)))
        copy->SetMediaTime(&mediaStart, &mediaStop);
    else
        copy->SetMediaTime(nullptr, nullptr);
    copy->SetSyncPoint(sample->IsSyncPoint() == S_OK);
    copy->SetPreroll(sample->IsPreroll() == S_OK);
    copy->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    return downstream->Receive(copy.Get());
}

}  // namespace subtitle_filter
