// The program's start-up and end, run for real with fakes in the session: every
// fake's Release and every CoInitialize/CoUninitialize on the thread is logged with
// the apartment's reference count at that moment and whether the main window exists.
#include <objbase.h>
#include <objidl.h>
#include <imm.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/program.h"
#include "playback/playback_session.h"
#include "win/com_ref.h"
#include "support/initialize_spy.h"
#include "support/watchdog.h"

namespace {

struct Event {
    std::string what;
    int apartmentRefs;  // after the call; for a release, the refs at the time
    bool windowAlive;
};

bool operator==(const Event& a, const Event& b) {
    return a.what == b.what && a.apartmentRefs == b.apartmentRefs && a.windowAlive == b.windowAlive;
}

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{" << e.what << ", refs " << e.apartmentRefs << ", window "
               << (e.windowAlive ? "alive" : "gone") << "}";
}

struct Recorder {
    std::vector<Event> events;
    int apartmentRefs = 0;
    static bool WindowAlive() { return Form1 && Form1->Handle() && ::IsWindow(Form1->Handle()); }
    void Add(std::string what, int refs) {
        events.push_back({std::move(what), refs, WindowAlive()});
    }
};

Recorder* recorder = nullptr;

// Observes every CoInitialize(Ex)/CoUninitialize on the thread it is registered on.
class Spy : public test::InitializeSpy {
  private:
    void Initialized(DWORD refs) override { Record("init", refs); }
    void Uninitialized(DWORD refs) override { Record("uninit", refs); }
    static void Record(const char* what, DWORD refs) {
        if (!recorder) return;
        recorder->apartmentRefs = static_cast<int>(refs);
        recorder->Add(what, static_cast<int>(refs));
    }
};

// A media object of the session. Only IUnknown's slots are ever called through the
// session's references, which is all the program does with them at close and end.
class FakeObject : public IUnknown {
  public:
    explicit FakeObject(std::string name) : name_(std::move(name)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (--refs_ == 0) {
            APTTYPE type;
            APTTYPEQUALIFIER qualifier;
            const bool comUp = SUCCEEDED(::CoGetApartmentType(&type, &qualifier));
            recorder->Add("release " + name_ + (comUp ? "" : " without COM"),
                          recorder->apartmentRefs);
        }
        return refs_;
    }
    // The field takes over a reference counted here, as a creating call hands one over.
    template <typename Interface>
    void PutInto(Microsoft::WRL::ComPtr<Interface>& field) {
        AddRef();
        field = win::Adopt(reinterpret_cast<Interface*>(static_cast<IUnknown*>(this)));
    }

  private:
    std::string name_;
    ULONG refs_ = 0;
};

struct Fakes {
    FakeObject graph{"FGraphBuilder"}, capture{"FCaptureGraphBuilder"}, control{"FMediaControl"},
        window{"FVideoWindow"}, vobsub{"FDirectVobSub"}, audio{"FAudioRender"},
        video{"FVideoRender"}, source{"fl_SrcFile"};
};

enum class Ending { Close, Logoff };

struct Scenario {
    const char* name;
    // Which session fields hold an object when the window goes.
    bool playing;
    bool halfBuilt;
    Ending ending;
    std::vector<Event> expected;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void Fill(PlaybackSession& s, Fakes& f, bool all) {
    f.graph.PutInto(s.FGraphBuilder);
    f.capture.PutInto(s.FCaptureGraphBuilder);
    f.vobsub.PutInto(s.FDirectVobSub);
    f.source.PutInto(s.fl_SrcFile);
    s.VideoFileName = L"Z:\\clip.mp4";
    if (!all) return;
    f.control.PutInto(s.FMediaControl);
    f.window.PutInto(s.FVideoWindow);
    f.audio.PutInto(s.FAudioRender);
    f.video.PutInto(s.FVideoRender);
    s.SubtitleFileName = L"Z:\\clip.srt";
}

class Lifecycle : public testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        // Input method support may initialise and uninitialise COM on the thread around
        // its windows (Wine's does); those calls are none of the program's.
        ::ImmDisableIME(static_cast<DWORD>(-1));
        ASSERT_EQ(::CoRegisterInitializeSpy(&spy_, &cookie_), S_OK);
        recorder = &recorder_;
        // Levels are counted from whatever the thread has before the program starts.
        ::CoInitialize(nullptr);
        ::CoUninitialize();
        ASSERT_EQ(recorder_.events.size(), 2u);
        baseline_ = recorder_.apartmentRefs;
        recorder_.events.clear();
    }
    void TearDown() override {
        // The logoff path leaves the third level; give the thread back as it was.
        while (recorder_.apartmentRefs > baseline_) ::CoUninitialize();
        recorder = nullptr;
        ::CoRevokeInitializeSpy(cookie_);
    }
    // The expected events with their levels counted from the baseline.
    std::vector<Event> Expected(std::vector<Event> events) const {
        for (Event& e : events) e.apartmentRefs += baseline_;
        return events;
    }
    Spy spy_;
    ULARGE_INTEGER cookie_{};
    int baseline_ = 0;
    Recorder recorder_;
};

TEST_P(Lifecycle, ReleasesEverythingWhileComIsUpAndRemovesTheLevelsInOrder) {
    const Scenario& scenario = GetParam();
    test::Watchdog watchdog(scenario.name);
    Fakes fakes;
    bool halted = false;
    bool queryEndSessionAccepted = false;

    ProgramHooks hooks;
    hooks.started = [&](TForm1& form) {
        if (scenario.playing || scenario.halfBuilt) Fill(Playback, fakes, scenario.playing);
        if (scenario.ending == Ending::Close) {
            ::PostMessageW(form.Handle(), WM_CLOSE, 0, 0);
            return;
        }
        queryEndSessionAccepted = ::SendMessageW(form.Handle(), WM_QUERYENDSESSION, 0, 0) != 0;
        ::SendMessageW(form.Handle(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    };
    hooks.haltExit = [&] {
        halted = true;
        ::PostQuitMessage(0);
    };

    EXPECT_EQ(RunProgram(hooks), 0);

    EXPECT_EQ(recorder_.events, Expected(scenario.expected));
    EXPECT_EQ(halted, scenario.ending == Ending::Logoff);
    if (scenario.ending == Ending::Logoff) {
        EXPECT_TRUE(queryEndSessionAccepted);
    }
    EXPECT_TRUE(Playback.VideoFileName.empty());
    EXPECT_TRUE(Playback.SubtitleFileName.empty());
    EXPECT_EQ(Form1, nullptr);
}

// refs: the level when the event happened (0: none of the program's); window: whether
// the main window existed then.
const Event kInit1{"init", 1, false}, kInit2{"init", 2, false}, kInit3{"init", 3, true};
const Event kCloseUninit{"uninit", 2, true};
const Event kUninit1{"uninit", 1, false}, kUninit0{"uninit", 0, false};

Event ReleasedAtClose(const char* name) { return {std::string("release ") + name, 3, true}; }
Event ReleasedAtEnd(const char* name, int refs) {
    return {std::string("release ") + name, refs, false};
}

INSTANTIATE_TEST_SUITE_P(
    Program, Lifecycle,
    testing::Values(
        Scenario{"CloseWithoutOpen",
                 false,
                 false,
                 Ending::Close,
                 {kInit1, kInit2, kInit3, kCloseUninit, kUninit1, kUninit0}},
        Scenario{"CloseWhilePlaying",
                 true,
                 false,
                 Ending::Close,
                 {kInit1, kInit2, kInit3, ReleasedAtClose("FMediaControl"),
                  ReleasedAtClose("FVideoWindow"), ReleasedAtClose("FAudioRender"),
                  ReleasedAtClose("FVideoRender"), ReleasedAtClose("FDirectVobSub"),
                  ReleasedAtClose("FCaptureGraphBuilder"), ReleasedAtClose("FGraphBuilder"),
                  kCloseUninit, ReleasedAtEnd("fl_SrcFile", 2), kUninit1, kUninit0}},
        Scenario{"CloseAfterHalfBuiltGraph",
                 false,
                 true,
                 Ending::Close,
                 {kInit1, kInit2, kInit3, ReleasedAtClose("FDirectVobSub"),
                  ReleasedAtClose("FCaptureGraphBuilder"), ReleasedAtClose("FGraphBuilder"),
                  kCloseUninit, ReleasedAtEnd("fl_SrcFile", 2), kUninit1, kUninit0}},
        // No close handler: all eight go at program end in the record's order, and the
        // third level stays.
        Scenario{"LogoffWhilePlaying",
                 true,
                 false,
                 Ending::Logoff,
                 {kInit1, kInit2, kInit3, ReleasedAtEnd("FGraphBuilder", 3),
                  ReleasedAtEnd("FCaptureGraphBuilder", 3), ReleasedAtEnd("FMediaControl", 3),
                  ReleasedAtEnd("FVideoWindow", 3), ReleasedAtEnd("FDirectVobSub", 3),
                  ReleasedAtEnd("FAudioRender", 3), ReleasedAtEnd("FVideoRender", 3),
                  ReleasedAtEnd("fl_SrcFile", 3), Event{"uninit", 2, false},
                  Event{"uninit", 1, false}}}),
    [](const testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
