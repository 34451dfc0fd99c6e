// One move-only owner for every kind of Win32 handle, and an alias per kind.
#pragma once

#include <utility>

#include <windows.h>

namespace ui {

// The handle type's zero value means empty and is never passed to Close. get() only lends the
// handle; ownership stays here.
template <typename Handle, auto Close>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    // The source is left empty, so the two owners do not both close the handle.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, Handle{}));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }
    // Closes the old handle before storing the new one, so the argument must not be the handle
    // already held.
    void reset(Handle handle = Handle{}) {
        if (handle_ != Handle{}) Close(handle_);
        handle_ = handle;
    }

  private:
    Handle handle_{};
};

inline void DeleteGdiObject(HGDIOBJ object) { ::DeleteObject(object); }
// The null window matches a DC obtained with GetDC(nullptr).
inline void ReleaseScreenDc(HDC dc) { ::ReleaseDC(nullptr, dc); }

using UniqueHfont = UniqueHandle<HFONT, DeleteGdiObject>;
using UniqueScreenDc = UniqueHandle<HDC, ReleaseScreenDc>;

// Selects an object into a DC for the life of the scope.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    // Puts the earlier object back, because a GDI object should not be deleted while selected; the
    // DC must outlive this scope.
    ~SelectedObject() { ::SelectObject(dc_, previous_); }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace ui
