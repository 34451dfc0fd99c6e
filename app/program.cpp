#include "app/program.h"

#include "app/main_window.h"
#include "playback/playback_session.h"
#include "ui/application.h"
#include "ui/com_support.h"

int RunProgram(const ProgramHooks& hooks) {
    // First level: the application object's OleInitialize.
    ui::Application application;
    ui::ComSupport comSupport;
    comSupport.InstallStartHook(application);

    // Every COM reference goes while COM is still initialised: the window first,
    // then the session, then the COM support's level, last the application's.
    application.ProgramEnd = [&] {
        application.RunExitSteps();
        Clear(Playback);
        comSupport.End();
        application.End();
    };
    application.HaltExit = hooks.haltExit;

    // Second level, through the start hook.
    application.Initialize();
    application.MainFormOnTaskBar = true;

    TForm1 form;
    Form1 = &form;
    application.CreateForm(form);
    // Third level, in FormCreate.
    form.Load(Form1Description(), application.MainFormOnTaskBar);

    application.Run([&] {
        if (hooks.started) hooks.started(form);
    });
    application.EndProgram();
    Form1 = nullptr;
    return 0;
}
