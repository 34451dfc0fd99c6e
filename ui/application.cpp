/*
 * Carries the main thread from OLE start-up through the message loop to program end. Run shows the
 * main form and dispatches messages until Terminate posts the quit message; exceptions that reach
 * the loop go to the error box. The end steps are each guarded by a flag, so they can be reached
 * from both the normal path and Halt without running twice.
 */
#include "ui/application.h"

#include <ole2.h>

#include <stdexcept>

#include "ui/application_title.h"
#include "ui/form.h"
#include "ui/message_box.h"
#include "win/program_path.h"
#include "win/text.h"

namespace ui {

Application* Application::current_ = nullptr;

int ShowCommandFor(const STARTUPINFOW& startup) {
    // wShowWindow holds a meaningful value only when this flag is set.
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return SW_SHOWNORMAL;
    // Hidden and plain minimised starts fall to the default, so the form still comes up normally.
    switch (startup.wShowWindow) {
        case SW_SHOWMAXIMIZED:
        case SW_SHOWMINNOACTIVE:
            return startup.wShowWindow;
        default:
            return SW_SHOWNORMAL;
    }
}

int StartupShowCommand() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    return ShowCommandFor(startup);
}

Application::Application() : title_(ApplicationTitle(win::ProgramPath())) {
    // S_FALSE, for a thread already initialised, counts as success too and must also be balanced
    // by OleUninitialize.
    oleInitialized_ = SUCCEEDED(::OleInitialize(nullptr));
    current_ = this;
}

Application::~Application() {
    End();
    if (current_ == this) current_ = nullptr;
}

void Application::End() {
    if (ended_) return;
    ended_ = true;
    if (oleInitialized_) ::OleUninitialize();
}

void Application::Initialize() {
    if (InitProc) InitProc();
}

void Application::CreateForm(Form& form) {
    if (!mainForm_) mainForm_ = &form;
}

void Application::Run(const std::function<void()>& started) {
    // RunExitSteps does nothing unless Run has been entered.
    exitStepRegistered_ = true;
    if (mainForm_ && mainForm_->Handle()) ::ShowWindow(mainForm_->Handle(), StartupShowCommand());
    if (started) started();

    MSG message;
    // GetMessageW gives 0 for the quit message and -1 on an error; either one ends the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A dialog of the program's would see its keys here; the program has none modeless.
        ::TranslateMessage(&message);
        // The try sits inside the loop, so after a failed handler the next message is still
        // dispatched.
        try {
            ::DispatchMessageW(&message);
        } catch (...) {
            ShowException(std::current_exception());
        }
    }
}

// The quit message goes to the calling thread's queue, so this must be called on the thread that
// is in Run.
void Application::Terminate() { ::PostQuitMessage(0); }

void Application::RunExitSteps() {
    if (!exitStepRegistered_) return;
    exitStepRegistered_ = false;
    if (mainForm_) mainForm_->Destroy();
}

void Application::EndProgram() {
    if (programEnded_) return;
    // Set before the call, so a ProgramEnd that leads back here does not run again.
    programEnded_ = true;
    if (ProgramEnd) ProgramEnd();
}

void Application::Halt() {
    EndProgram();
    if (HaltExit) {
        HaltExit();
    } else {
        ::ExitProcess(0);
    }
}

std::wstring ExceptionText(std::exception_ptr error) {
    try {
        // Rethrowing is how the stored exception's type is recovered; error must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return win::ToWide(e.what());
    } catch (...) {
        return L"Unknown error";
    }
}

void Application::ShowException(std::exception_ptr error) {
    const HWND owner = mainForm_ ? mainForm_->Handle() : nullptr;
    ShowErrorBox(owner, ExceptionText(error), title_);
}

void ShowException(std::exception_ptr error) {
    if (Application* application = Application::Current()) {
        application->ShowException(error);
        return;
    }
    // Reached when no application object exists, so the title is worked out afresh and the box has
    // no owner.
    ShowErrorBox(nullptr, ExceptionText(error), ApplicationTitle(win::ProgramPath()));
}

}  // namespace ui
