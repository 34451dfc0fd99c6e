/*
 * Connects the main form to the playback code. The constructor installs the handlers, and a click
 * then runs the Open command on the shared Playback session, with the panel as the video's host.
 * Two adapters lend that command the form's dialog and message boxes for the length of one call.
 * They hold a reference and a window handle without owning either, so they must not outlive the
 * form.
 */
#include "app/main_window.h"

#include <objbase.h>

#include "playback/open_command.h"
#include "playback/playback_session.h"
#include "ui/application.h"
#include "ui/message_box.h"

TForm1* Form1 = nullptr;

namespace {

// The Open command sees OpenDialog1 and the program's message boxes through these.
class DialogAdapter : public playback::FileDialog {
  public:
    DialogAdapter(ui::OpenDialog& dialog, HWND owner) : dialog_(dialog), owner_(owner) {}
    void SetTitle(const std::wstring& title) override { dialog_.Title = title; }
    bool Execute() override { return dialog_.Execute(owner_); }
    std::wstring FileName() const override { return dialog_.FileName; }

  private:
    ui::OpenDialog& dialog_;
    HWND owner_;
};

class MessageAdapter : public playback::MessageSink {
  public:
    explicit MessageAdapter(HWND owner) : owner_(owner) {}
    void ShowMessage(const std::wstring& text) override {
        const ui::Application* application = ui::Application::Current();
        // With no current Application the box gets an empty title.
        ui::ShowMessage(owner_, text, application ? application->Title() : std::wstring());
    }

  private:
    HWND owner_;
};

}  // namespace

const ui::FormDescription& Form1Description() {
    static const ui::FormDescription description{
        L"TForm1",
        L"Form1",
        428,
        368,
        L"Tahoma",
        -11,
        96,
        13,
        {
            {L"Button1", 176, 335, 75, 25, L"Открыть", 0},
            {L"Panel1", 8, 8, 416, 305, L"Panel1", 1},
        },
    };
    return description;
}

TForm1::TForm1() {
    Button1.OnClick = [this] { Button1Click(); };
    OnCreate = [this] { FormCreate(); };
    OnClose = [this](ui::CloseAction& action) { FormClose(action); };
}

// Matches the exact names used in Form1Description, case included; any other name gives null.
ui::Control* TForm1::FindComponent(std::wstring_view name) {
    if (name == L"Button1") return &Button1;
    if (name == L"Panel1") return &Panel1;
    return nullptr;
}

void TForm1::Button1Click() {
    // The dialogs' message loops deliver clicks queued at the button: one Open at a time.
    if (openRunning_) return;
    openRunning_ = true;
    // The destructor clears the flag however the handler ends, by exception too; otherwise every
    // later click would be ignored.
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{openRunning_};
    DialogAdapter dialog(OpenDialog1, Handle());
    MessageAdapter messages(Handle());
    playback::RunOpenCommand(Playback, dialog, Panel1.Handle(), messages);
}

void TForm1::FormCreate() {
    // The third level; its result goes untested, FormClose removes it regardless.
    ::CoInitialize(nullptr);
}

void TForm1::FormClose(ui::CloseAction&) {
    // The graph goes before this level of COM is given back.
    DropGraph(Playback);
    ::CoUninitialize();
}
