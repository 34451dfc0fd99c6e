// The application object: the first level of OLE initialisation on the main thread,
// the start hook the COM support hangs its level on, the main form, the message loop
// and the error box for exceptions that escape a handler.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <windows.h>

namespace ui {

class Form;

class Application {
  public:
    // Calls OleInitialize and records whether it succeeded.
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    // Calls OleUninitialize, only if OleInitialize succeeded and End has not run.
    ~Application();

    // The one application object of the process, or null outside its life.
    static Application* Current() { return current_; }

    // Run by Initialize. Whoever installs a hook keeps the previous one and calls it first.
    std::function<void()> InitProc;
    void Initialize();

    // The main form owns the taskbar button itself.
    bool MainFormOnTaskBar = false;

    // The first form created becomes the main form. Its create handler runs here.
    void CreateForm(Form& form);
    Form* MainForm() const { return mainForm_; }

    // Shows the main form per the start-up show command and runs the message loop
    // until the main form closes. `started` runs once, after the form is shown.
    void Run(const std::function<void()>& started = {});
    // Ends the message loop.
    void Terminate();

    // Program-exit step registered by Run: destroys the main window.
    void RunExitSteps();

    // The program-end sequence after the loop; Halt runs it from inside a handler
    // (the session ends under the program) and then ends the process through HaltExit.
    std::function<void()> ProgramEnd;
    std::function<void()> HaltExit;
    void Halt();
    // Runs ProgramEnd once; later calls do nothing.
    void EndProgram();

    // OleUninitialize now, if OleInitialize succeeded; the destructor then does nothing.
    void End();

    bool OleInitialized() const { return oleInitialized_; }
    const std::wstring& Title() const { return title_; }

    // The error box for an exception: error icon, OK, the title as caption.
    void ShowException(std::exception_ptr error);

  private:
    static Application* current_;
    bool oleInitialized_ = false;
    bool ended_ = false;
    bool programEnded_ = false;
    bool exitStepRegistered_ = false;
    Form* mainForm_ = nullptr;
    std::wstring title_;
};

// The start-up show command of the process: SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE,
// otherwise SW_SHOWNORMAL.
int StartupShowCommand();
int ShowCommandFor(const STARTUPINFOW& startup);

// An exception's text for the error box: what() for a standard exception.
std::wstring ExceptionText(std::exception_ptr error);

// Shows an exception that escaped a handler in the current application's error box.
void ShowException(std::exception_ptr error);

}  // namespace ui
