/*
 * Chains CoInitialize behind any earlier start hook. The hook captures this, so the object must
 * still exist when the application's Initialize runs.
 */
#include "ui/com_support.h"

#include <objbase.h>

#include "ui/application.h"

namespace ui {

void ComSupport::InstallStartHook(Application& application) {
    previousHook_ = std::move(application.InitProc);
    application.InitProc = [this] { Start(); };
}

void ComSupport::Start() {
    if (previousHook_) previousHook_();
    initialized_ = SUCCEEDED(::CoInitialize(nullptr));
}

void ComSupport::End() {
    if (!initialized_) return;
    initialized_ = false;
    ::CoUninitialize();
}

}  // namespace ui
