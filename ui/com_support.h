// The COM support: the second level of COM initialisation, started through the
// application object's start hook and removed at program end.
#pragma once

#include <functional>

namespace ui {

class Application;

class ComSupport {
  public:
    ComSupport() = default;
    ComSupport(const ComSupport&) = delete;
    ComSupport& operator=(const ComSupport&) = delete;

    // Installs the start hook, keeping the one installed before and calling it first.
    void InstallStartHook(Application& application);
    // CoUninitialize, only if the start hook's initialisation succeeded; once.
    void End();

    // Any result with the sign bit clear counts, S_FALSE for an initialised thread too.
    bool Initialized() const { return initialized_; }

  private:
    void Start();
    std::function<void()> previousHook_;
    bool initialized_ = false;
};

}  // namespace ui
