// The program from start to end: the three nested levels of OLE and COM
// initialisation, the main window, the message loop, and the program-end clean-up.
#pragma once

#include <functional>

class TForm1;

struct ProgramHooks {
    // Runs once the main window is shown, before the message loop (tests drive the
    // program from here).
    std::function<void(TForm1&)> started;
    // Ends the process after the logoff path's program-end steps; ExitProcess if empty.
    std::function<void()> haltExit;
};

// Start-up, message loop and program end, in that order; returns the exit code.
int RunProgram(const ProgramHooks& hooks = {});
