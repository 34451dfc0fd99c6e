// The Open command against fakes registered for the real class identifiers: what it
// creates, releases and calls, in which order, with what, and where it ends.
#include "playback/open_command.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_media_objects.h"
#include "playback/media_platform.h"
#include "playback/open_messages.h"
#include "playback/playback_session.h"

namespace {

using fakes::Log;

// The command gives its dialog one of these titles before each showing, and ScriptedDialog writes
// the title into its log line. That is how the tests tell the video dialog from the subtitle
// dialog, so both must match the command's texts exactly.
constexpr wchar_t kVideoTitle[] = L"Выберите видео файл";
constexpr wchar_t kSubtitleTitle[] = L"Выберите файл субтитров";

// OpenDialog1 as the command sees it: each Execute plays the next scripted answer;
// the dialog keeps its last confirmed path, as the real one does.
class ScriptedDialog : public playback::FileDialog {
  public:
    struct Answer {
        bool confirm;
        std::wstring path;  // empty with confirm: confirms the path it opened with
        std::function<void()> meanwhile = {};  // what the dialog's message loop runs
    };
    static Answer Confirm(std::wstring path = {}) { return {true, std::move(path)}; }
    static Answer Cancel() { return {false, {}}; }

    void Script(std::vector<Answer> answers) {
        answers_ = std::move(answers);
        next_ = 0;
    }
    void SetTitle(const std::wstring& title) override { title_ = title; }
    bool Execute() override {
        // The answer is a copy and next_ has moved on before meanwhile runs, so a callback that
        // scripts or shows the dialog again cannot disturb this one. Past the last answer the
        // dialog cancels, so an unscripted showing ends at once and still leaves a log line.
        const Answer answer = next_ < answers_.size() ? answers_[next_++] : Cancel();
        // This must come before the log line below: whatever the callback releases is then logged
        // ahead of the dialog's own line, and what follows that line was done after the dialog
        // returned.
        if (answer.meanwhile) answer.meanwhile();
        // An empty path leaves fileName_ alone, and so does Script. A confirmed C:\v.mp4 followed
        // by Confirm() therefore makes FileName return C:\v.mp4 both times, which is why many
        // tests expect the video path as the subtitle name.
        if (answer.confirm && !answer.path.empty()) fileName_ = answer.path;
        Log().push_back(L"dialog " + title_ + (answer.confirm ? L" confirmed" : L" cancelled"));
        return answer.confirm;
    }
    std::wstring FileName() const override { return fileName_; }

  private:
    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::wstring title_;
    std::wstring fileName_;
};

class LoggedMessages : public playback::MessageSink {
  public:
    void ShowMessage(const std::wstring& text) override { Log().push_back(L"message " + text); }
};

// Log lines carry text arguments in quotes, while a null pointer is logged as the bare word null.
// Expected paths use the same form, so a null name and an empty one stay different.
std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// Position of the first equal line, or the log's size when there is none. A missing line thus
// compares as later than every present one; Logged relies on this.
size_t IndexOf(const std::wstring& line) {
    const auto& log = Log();
    return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}
bool Logged(const std::wstring& line) { return IndexOf(line) < Log().size(); }
std::vector<std::wstring> Starting(const std::wstring& prefix) {
    std::vector<std::wstring> lines;
    for (const auto& line : Log()) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}
size_t CountStarting(const std::wstring& prefix) { return Starting(prefix).size(); }

// The tag logged for the video renderer: gdi under Wine, vmr elsewhere. Expectations built with it
// hold on both, though the command picks a different renderer class for each.
const std::wstring& Renderer() {
    static const std::wstring tag = playback::RunningOnWine() ? L"gdi" : L"vmr";
    return tag;
}

// Gives each of its tests an initialised COM, a top window with a panel for the picture, an empty
// session and a scripted dialog. A test calls Register first, may then change CurrentScript,
// scripts the dialog, runs Open and reads the log. All rows of a test share one fixture object, so
// each row has to call Register and leave the session cleared.
class OpenCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        top_ = CreateWindowExW(0, L"STATIC", L"Form1", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr,
                               nullptr, nullptr, nullptr);
        panel_ = CreateWindowExW(0, L"STATIC", L"Panel1", WS_CHILD | WS_VISIBLE, 8, 8, 416, 305,
                                 top_, nullptr, nullptr, nullptr);
        ASSERT_NE(panel_, nullptr);
    }
    void TearDown() override {
        // The order matters: the session gives up its COM references while the classes are still
        // registered and COM is still initialised, and CoUninitialize comes last. Destroying the
        // top window destroys the panel with it.
        Clear(session_);
        registrations_.reset();
        DestroyWindow(top_);
        CoUninitialize();
    }
    // Ends the previous registration before making the next. Assigning the new object directly
    // would construct it while the old one still exists, as the assignment destroys the old one
    // only afterwards. With vobSub false the subtitle filter's class stays unregistered.
    void Register(bool vobSub = true) {
        registrations_.reset();  // a class registered twice would keep the first
        registrations_ = std::make_unique<fakes::ClassRegistrations>(vobSub);
    }
    void Open() { playback::RunOpenCommand(session_, dialog_, panel_, messages_); }
    std::wstring Panel() const { return std::to_wstring(reinterpret_cast<OAHWND>(panel_)); }

    PlaybackSession session_;
    ScriptedDialog dialog_;
    LoggedMessages messages_;
    std::unique_ptr<fakes::ClassRegistrations> registrations_;
    HWND top_ = nullptr;
    HWND panel_ = nullptr;
};

TEST_F(OpenCommand, BuildsConnectsPlacesAndRunsInOrder) {
    Register();
    dialog_.Script(
        {ScriptedDialog::Confirm(L"C:\\v\\clip.mp4"), ScriptedDialog::Confirm(L"C:\\v\\clip.srt")});
    Open();
    // The five arguments in a RenderStream line are category, media type, source, filter in
    // between and renderer. The source feeds the subtitle filter, then sound goes from the source
    // to the audio renderer, then the picture goes from the subtitle filter to the video renderer.
    // The position 0 0 416 305 is the borderless panel's whole client area.
    const std::vector<std::wstring> expected = {
        L"create graph",
        L"create builder",
        L"SetFiltergraph graph",
        L"dialog " + std::wstring(kVideoTitle) + L" confirmed",
        L"AddSourceFilter \"C:\\v\\clip.mp4\" \"\" out=empty",
        L"create vobsub",
        L"AddFilter vobsub \"DirectVobSub\"",
        L"dialog " + std::wstring(kSubtitleTitle) + L" confirmed",
        L"QueryInterface IDirectVobSub",
        L"put_FileName \"C:\\v\\clip.srt\"",
        L"create audio",
        L"AddFilter audio \"DirectSound Audio Renderer\"",
        L"create " + Renderer(),
        L"AddFilter " + Renderer() + L" \"Video Renderer\"",
        L"RenderStream null Stream source null vobsub",
        L"RenderStream null Audio source null audio",
        L"RenderStream null Video vobsub null " + Renderer(),
        L"QueryInterface IMediaControl",
        L"QueryInterface IVideoWindow",
        L"put_Owner " + Panel(),
        L"put_WindowStyle 0x44000000",
        L"put_MessageDrain " + Panel(),
        L"SetWindowPosition 0 0 416 305",
        L"Run",
        L"free vobsub control",
    };
    // The whole log is compared, so an extra, missing or moved call fails. The vobsub control is
    // the only thing freed: the command held that interface just for its own run, while the other
    // objects stay in the session.
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(session_.VideoFileName, L"C:\\v\\clip.mp4");
    EXPECT_EQ(session_.SubtitleFileName, L"C:\\v\\clip.srt");
    EXPECT_EQ(fakes::TagOf(session_.FMediaControl.Get()), L"control");
    EXPECT_EQ(fakes::TagOf(session_.FVideoWindow.Get()), L"window");
    EXPECT_EQ(fakes::TagOf(session_.fl_SrcFile.Get()), L"source");
}

TEST_F(OpenCommand, CreatesEachObjectWithItsClassContext) {
    struct Row {
        const char* name;
        const CLSID& clsid;
        DWORD context;
    };
    const Row rows[] = {
        {"filter graph manager", CLSID_FilterGraph, CLSCTX_INPROC_SERVER},
        {"capture graph builder", CLSID_CaptureGraphBuilder2, CLSCTX_INPROC_SERVER},
        {"subtitle filter", playback::CLSID_DirectVobSub,
         CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER},
        {"audio renderer", CLSID_AudioRender, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER},
        {"video renderer",
         playback::RunningOnWine() ? CLSID_VideoRenderer : CLSID_VideoMixingRenderer,
         CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER},
    };
    Register();
    const fakes::CreationSpy spy;
    ASSERT_TRUE(spy.Installed()) << "no import of CoCreateInstance to watch";
    dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
    Open();
    ASSERT_TRUE(Logged(L"Run"));
    // Six creations in all, and the loop finds each of the six different classes among them, so
    // each was created exactly once and the spy saw nothing else.
    EXPECT_EQ(spy.Creations().size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& made = spy.Creations();
        const auto found = std::find_if(made.begin(), made.end(), [&](const auto& creation) {
            return IsEqualCLSID(creation.clsid, row.clsid);
        });
        ASSERT_NE(found, made.end());
        EXPECT_EQ(found->context, row.context);
    }
}

// The command empties the session's graph before it builds a new one, but the old source outlives
// that. It goes only once the video dialog has been answered and a new source is about to take its
// place.
TEST_F(OpenCommand, SecondOpenDropsTheGraphFirstAndTheSourceOnlyAtItsStep) {
    Register();
    dialog_.Script({ScriptedDialog::Confirm(L"C:\\a.mp4"), ScriptedDialog::Confirm()});
    Open();
    Log().clear();
    dialog_.Script({ScriptedDialog::Confirm(L"C:\\b.mp4"), ScriptedDialog::Confirm()});
    Open();
    // Seven frees, three steps to set up the new graph, then the dialog, the free of the old
    // source and the request for the new one make 13 lines. The log was cleared after the first
    // Open, so these are the second Open's first lines.
    const std::vector<std::wstring> head(Log().begin(), Log().begin() + 13);
    const std::vector<std::wstring> expected = {
        L"free control",
        L"free window",
        L"free audio",
        L"free " + Renderer(),
        L"free vobsub",
        L"free builder",
        L"free graph",
        L"create graph",
        L"create builder",
        L"SetFiltergraph graph",
        L"dialog " + std::wstring(kVideoTitle) + L" confirmed",
        L"free source",
        L"AddSourceFilter \"C:\\b.mp4\" \"\" out=empty",
    };
    EXPECT_EQ(head, expected);
    EXPECT_TRUE(Logged(L"Run"));
}

TEST_F(OpenCommand, ReleasesTheSessionInEachOrder) {
    struct Row {
        const char* name;
        void (*release)(PlaybackSession&);
        std::vector<std::wstring> frees;
        bool sourceAndNamesLeft;
    };
    const std::vector<Row> rows = {
        {"close: all but the source and the names, controls first",
         DropGraph,
         {L"free control", L"free window", L"free audio", L"free " + Renderer(), L"free vobsub",
          L"free builder", L"free graph"},
         true},
        {"program end: all eight in the record's order, then the names",
         Clear,
         {L"free graph", L"free builder", L"free control", L"free window", L"free vobsub",
          L"free audio", L"free " + Renderer(), L"free source"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\a.mp4"), ScriptedDialog::Confirm()});
        Open();
        Log().clear();
        row.release(session_);
        // The list is compared whole, so an object still held elsewhere would show as a missing
        // line, and a changed order of release fails as well.
        EXPECT_EQ(Log(), row.frees);
        EXPECT_EQ(session_.fl_SrcFile != nullptr, row.sourceAndNamesLeft);
        EXPECT_EQ(session_.VideoFileName.empty(), !row.sourceAndNamesLeft);
        EXPECT_EQ(session_.SubtitleFileName.empty(), !row.sourceAndNamesLeft);
        Clear(session_);
    }
}

// A cancelled dialog leaves the session's name as it was. With no name at all, the video step asks
// for no source, while the subtitle step still calls put_FileName, with null.
TEST_F(OpenCommand, DialogAnswersDecideThePaths) {
    struct Row {
        const char* name;
        std::vector<ScriptedDialog::Answer> first;   // empty: no earlier Open
        std::vector<ScriptedDialog::Answer> second;  // the Open under test
        std::wstring sourcePath;    // as logged by AddSourceFilter; empty: no source asked for
        std::wstring subtitlePath;  // as logged by put_FileName
    };
    using D = ScriptedDialog;
    const std::vector<Row> rows = {
        {"video cancelled before any was chosen",
         {},
         {D::Cancel(), D::Confirm(L"C:\\s.srt")},
         L"",
         Quoted(L"C:\\s.srt")},
        {"subtitle cancelled before any was chosen",
         {},
         {D::Confirm(L"C:\\v.mp4"), D::Cancel()},
         Quoted(L"C:\\v.mp4"),
         L"null"},
        {"both cancelled later keep the earlier names",
         {D::Confirm(L"C:\\v.mp4"), D::Confirm(L"C:\\s.srt")},
         {D::Cancel(), D::Cancel()},
         Quoted(L"C:\\v.mp4"),
         Quoted(L"C:\\s.srt")},
        {"subtitle confirmed as opened takes the video path",
         {},
         {D::Confirm(L"C:\\v.mp4"), D::Confirm()},
         Quoted(L"C:\\v.mp4"),
         Quoted(L"C:\\v.mp4")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        // A fresh dialog for each row, since the path confirmed last would otherwise carry over
        // into the next one.
        dialog_ = ScriptedDialog{};
        // In the third row this Open leaves C:\s.srt in the dialog. The second Open, with both
        // dialogs cancelled, must still ask for C:\v.mp4 as the source, so the names have to come
        // from the session and not from the dialog.
        if (!row.first.empty()) {
            dialog_.Script(row.first);
            Open();
        }
        Log().clear();
        dialog_.Script(row.second);
        Open();
        // Both dialogs are shown whatever the answers, the video one first.
        EXPECT_EQ(Starting(L"dialog ").size(), 2u);
        EXPECT_LT(IndexOf(L"dialog " + std::wstring(kVideoTitle) +
                          (row.second[0].confirm ? L" confirmed" : L" cancelled")),
                  IndexOf(L"dialog " + std::wstring(kSubtitleTitle) +
                          (row.second[1].confirm ? L" confirmed" : L" cancelled")));
        EXPECT_EQ(Starting(L"AddSourceFilter "),
                  row.sourcePath.empty()
                      ? std::vector<std::wstring>{}
                      : std::vector<std::wstring>{L"AddSourceFilter " + row.sourcePath +
                                                  L" \"\" out=empty"});
        EXPECT_EQ(Starting(L"put_FileName "),
                  std::vector<std::wstring>{L"put_FileName " + row.subtitlePath});
        Clear(session_);
    }
}

TEST_F(OpenCommand, EndsWhenTheSessionChangedDuringADialog) {
    // Plays the window being closed while a dialog is open: it runs inside Execute, so the command
    // comes back to a session whose graph is gone.
    const auto close = [this] { DropGraph(session_); };
    struct Row {
        const char* name;
        std::vector<ScriptedDialog::Answer> answers;
        const wchar_t* lastDialog;
        std::vector<std::wstring> after;  // what the log shows after that dialog
    };
    const std::vector<Row> rows = {
        {"window closed during the video dialog",
         {{true, L"C:\\v.mp4", close}},
         kVideoTitle,
         {L"free builder", L"free graph"}},
        {"window closed during the subtitle dialog",
         {ScriptedDialog::Confirm(L"C:\\v.mp4"), {true, L"C:\\v.srt", close}},
         kSubtitleTitle,
         {L"free builder", L"free graph"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        // The first row scripts one answer only. A command that went on to the subtitle dialog
        // would get a cancel from ScriptedDialog, whose log line would then break the comparison
        // below.
        dialog_.Script(row.answers);
        Open();
        const size_t dialog = IndexOf(L"dialog " + std::wstring(row.lastDialog) +
                                      (row.answers.back().confirm ? L" confirmed" : L" cancelled"));
        ASSERT_LT(dialog, Log().size());
        // In the second row the subtitle filter and the source exist as well. The filter is freed
        // inside the dialog, as only the session held it, and the source is not freed here because
        // DropGraph keeps it.
        const std::vector<std::wstring> after(Log().begin() + static_cast<long>(dialog) + 1,
                                              Log().end());
        // The dialog's loop released the session's references; the command's own
        // went when it ended, and nothing was called on either.
        EXPECT_EQ(after, row.after);
        Clear(session_);
    }
}

// Results are handed to the RenderStream calls in turn, and the first failure stops the command: a
// failing second result gives two calls, and the video stretch is not tried. Only negative codes
// are failures, so S_FALSE, which is 1, lets the command go on to Run.
TEST_F(OpenCommand, EachStretchHasItsMessageAndEndsTheCommand) {
    struct Row {
        const char* name;
        std::vector<HRESULT> results;
        size_t calls;          // RenderStream calls made
        const wchar_t* shown;  // nullptr: no message, the graph runs
    };
    const std::vector<Row> rows = {
        {"source to subtitle filter", {E_FAIL}, 1, playback::kSourceStretchMessage},
        {"sound", {S_OK, VFW_E_CANNOT_CONNECT}, 2, playback::kAudioStretchMessage},
        {"subtitle filter to picture",
         {S_OK, S_OK, E_INVALIDARG},
         3,
         playback::kVideoStretchMessage},
        {"positive results are successes", {S_FALSE, VFW_S_NOPREVIEWPIN, S_FALSE}, 3, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        fakes::CurrentScript().renderStream = row.results;
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
        Open();
        EXPECT_EQ(CountStarting(L"RenderStream "), row.calls);
        if (row.shown) {
            EXPECT_EQ(Starting(L"message "),
                      std::vector<std::wstring>{L"message " + std::wstring(row.shown)});
            EXPECT_FALSE(Logged(L"QueryInterface IMediaControl"));
            EXPECT_FALSE(Logged(L"Run"));
            // The graph stays as built so far.
            EXPECT_EQ(fakes::TagOf(session_.FGraphBuilder.Get()), L"graph");
            EXPECT_EQ(fakes::TagOf(session_.FCaptureGraphBuilder.Get()), L"builder");
            EXPECT_EQ(fakes::TagOf(session_.FDirectVobSub.Get()), L"vobsub");
            // Present even when the first stretch fails, because both renderers are created and
            // added before the first RenderStream call.
            EXPECT_EQ(fakes::TagOf(session_.FAudioRender.Get()), L"audio");
            EXPECT_EQ(fakes::TagOf(session_.FVideoRender.Get()), Renderer());
            EXPECT_EQ(fakes::TagOf(session_.fl_SrcFile.Get()), L"source");
        } else {
            EXPECT_EQ(CountStarting(L"message "), 0u);
            EXPECT_TRUE(Logged(L"Run"));
        }
        Clear(session_);
    }
}

// The other tests compare a message with the constant itself, so a changed wording would pass
// there. Here the texts are written out again and any change shows.
TEST_F(OpenCommand, MessagesAreTheProgramsOwnTexts) {
    // The first message has two blanks on each side of fl_SrcFile.
    EXPECT_STREQ(playback::kSourceStretchMessage,
                 L"Внимание! Произошла ошибка на участке от фильтра источника  fl_SrcFile  до "
                 L"фильтра FDirectVobSub");
    EXPECT_STREQ(playback::kAudioStretchMessage,
                 L"Внимание! Произошла ошибка на участке вывода звука");
    EXPECT_STREQ(playback::kVideoStretchMessage,
                 L"Внимание! Произошла ошибка на участке от фильтра FDirectVobSub до фильтра "
                 L"FVideoRender");
}

// Only S_OK counts as support for the interface. S_FALSE passes SUCCEEDED but is refused like
// E_NOINTERFACE, with an exception that leaves RunOpenCommand.
TEST_F(OpenCommand, StrictQueryOfTheSubtitleFilter) {
    struct Row {
        const char* name;
        HRESULT answer;
        bool refused;
    };
    const Row rows[] = {
        {"S_OK", S_OK, false},
        {"a positive success code", S_FALSE, true},
        {"a failure", E_NOINTERFACE, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        fakes::CurrentScript().vobSubQuery = row.answer;
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
        std::string error;
        try {
            Open();
        } catch (const playback::InterfaceNotSupported& e) {
            error = e.what();
        }
        EXPECT_EQ(error, row.refused ? "Interface not supported" : "");
        EXPECT_EQ(Logged(L"put_FileName \"C:\\v.mp4\""), !row.refused);
        // Refused: the command ends before the renderers and the stretches, and the
        // reference a careless filter handed out with S_FALSE is released.
        EXPECT_EQ(Logged(L"create audio"), !row.refused);
        EXPECT_EQ(CountStarting(L"RenderStream "), row.refused ? 0u : 3u);
        EXPECT_EQ(Logged(L"free vobsub control"), row.answer == S_OK || row.answer == S_FALSE);
        Clear(session_);
    }
}

// Needs no fixture: an empty filter is answered with an empty result and no exception, so no COM
// object comes into play.
TEST(StrictQuery, EmptyFilterGivesEmptyResult) {
    EXPECT_EQ(playback::QueryDirectVobSub(nullptr), nullptr);
}

TEST_F(OpenCommand, MissingObjectsEndTheCommandWithAMessageAndLeaveItReleasable) {
    struct Row {
        const char* name;
        void (*script)(fakes::Script&);
        const wchar_t* shown;
        bool dialogsShown;
    };
    // The graph and the builder are created before the first dialog, so without either of them the
    // user is asked for nothing. A source that does not open still leads to both dialogs and is
    // reported with the first stretch's message.
    const Row rows[] = {
        {"no filter graph manager", [](fakes::Script& s) { s.graphCreatable = false; },
         playback::kNoFilterGraphMessage, false},
        {"no capture graph builder", [](fakes::Script& s) { s.builderCreatable = false; },
         playback::kNoCaptureGraphBuilderMessage, false},
        {"source could not be opened", [](fakes::Script& s) { s.sourceOpens = false; },
         playback::kSourceStretchMessage, true},
        {"graph without IMediaControl", [](fakes::Script& s) { s.answersMediaControl = false; },
         playback::kNoMediaControlMessage, true},
        {"graph without IVideoWindow", [](fakes::Script& s) { s.answersVideoWindow = false; },
         playback::kNoVideoWindowMessage, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        row.script(fakes::CurrentScript());
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
        Open();
        EXPECT_EQ(Starting(L"message "),
                  std::vector<std::wstring>{L"message " + std::wstring(row.shown)});
        EXPECT_EQ(CountStarting(L"dialog "), row.dialogsShown ? 2u : 0u);
        EXPECT_FALSE(Logged(L"Run"));
        if (row.shown == playback::kSourceStretchMessage) {
            EXPECT_EQ(CountStarting(L"RenderStream "), 0u);  // never with an empty source
        }
        // The next Open with everything in place plays, and the program end frees
        // every object that was created.
        fakes::CurrentScript() = fakes::Script{};
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
        Open();
        EXPECT_TRUE(Logged(L"Run"));
        Clear(session_);
        // Counted over both Opens of the row, so an object the failed one left behind would show
        // as a create line without its free. Only equal lines count, so free vobsub control is not
        // taken for free vobsub.
        for (const std::wstring tag : {L"graph", L"builder", L"vobsub", L"audio"}) {
            EXPECT_EQ(std::count(Log().begin(), Log().end(), L"create " + tag),
                      std::count(Log().begin(), Log().end(), L"free " + tag))
                << testing::PrintToString(tag);
        }
    }
}

// The extension names the type to try: Video for .wmv, Stream for .mp4. It stands if the source
// offers that type or neither of the two; if only the other one is offered, that one is asked for.
// So a.mp4 from a source with audio and video asks for Video, and from one with audio alone for
// Stream.
TEST_F(OpenCommand, FirstStretchMajorTypeFromExtensionThenFromTheSource) {
    struct Row {
        const char* name;
        std::wstring path;
        std::vector<GUID> offered;  // by the source's output pin
        const wchar_t* asked;
    };
    const std::vector<Row> rows = {
        {".wmv, source offers video", L"C:\\v\\a.wmv", {MEDIATYPE_Video}, L"Video"},
        {".mp4, byte-stream source", L"C:\\v\\a.mp4", {MEDIATYPE_Stream}, L"Stream"},
        {".wmv, byte-stream source", L"C:\\v\\a.wmv", {MEDIATYPE_Stream}, L"Stream"},
        {".mp4, splitting source, audio first",
         L"C:\\v\\a.mp4",
         {MEDIATYPE_Audio, MEDIATYPE_Video},
         L"Video"},
        {".wmv, source offers both",
         L"C:\\v\\a.wmv",
         {MEDIATYPE_Stream, MEDIATYPE_Video},
         L"Video"},
        {".mp4, source offers neither", L"C:\\v\\a.mp4", {MEDIATYPE_Audio}, L"Stream"},
        {".wmv, source offers nothing", L"C:\\v\\a.wmv", {}, L"Video"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register();
        fakes::CurrentScript().sourceMajorTypes = row.offered;
        dialog_.Script({ScriptedDialog::Confirm(row.path), ScriptedDialog::Confirm()});
        Open();
        const auto stretches = Starting(L"RenderStream ");
        ASSERT_FALSE(stretches.empty());
        EXPECT_EQ(stretches[0],
                  L"RenderStream null " + std::wstring(row.asked) + L" source null vobsub");
        Clear(session_);
    }
}

// When the subtitle filter's class is not registered or its object cannot be created, the command
// puts its built-in filter in the same place under the same name, and playback still starts. The
// log calls that filter other.
TEST_F(OpenCommand, BuiltInSubtitleFilterWhereTheClassIsMissing) {
    struct Row {
        const char* name;
        bool registered;
    };
    const Row rows[] = {{"class not registered", false}, {"class not creatable", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Register(row.registered);
        fakes::CurrentScript().vobSubCreatable = false;
        dialog_.Script({ScriptedDialog::Confirm(L"C:\\v.mp4"), ScriptedDialog::Confirm()});
        Open();
        EXPECT_FALSE(Logged(L"create vobsub"));
        EXPECT_TRUE(Logged(L"AddFilter other \"DirectVobSub\""));
        EXPECT_TRUE(Logged(L"RenderStream null Stream source null other"));
        EXPECT_TRUE(Logged(L"Run"));
        Clear(session_);
    }
}

}  // namespace
