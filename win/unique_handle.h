// One move-only owner for every kind of Win32 handle, and an alias per kind.
#pragma once

#include <concepts>
#include <utility>

#include <windows.h>

namespace win {

// Owns one handle and closes it once through `Close`, which may carry what the
// closing call needs besides the handle (the window of a GetDC, the DC of a
// selection). A `Close` with a static `Invalid()` names its own empty value.
template <typename Handle, typename Close>
class UniqueAny {
  public:
    static Handle Invalid() noexcept {
        if constexpr (requires {
                          { Close::Invalid() } -> std::convertible_to<Handle>;
                      }) {
            return Close::Invalid();
        } else {
            return Handle{};
        }
    }

    UniqueAny() = default;
    explicit UniqueAny(Handle handle, Close close = Close{}) noexcept
        : handle_(handle), close_(std::move(close)) {}
    UniqueAny(UniqueAny&& other) noexcept
        : handle_(std::exchange(other.handle_, Invalid())), close_(std::move(other.close_)) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.handle_, Invalid()));
            close_ = std::move(other.close_);
        }
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    Handle get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != Invalid(); }
    void reset(Handle handle = Invalid()) noexcept {
        if (handle_ != Invalid()) close_(handle_);
        handle_ = handle;
    }
    // Gives the handle up without closing it.
    [[nodiscard]] Handle release() noexcept { return std::exchange(handle_, Invalid()); }

  private:
    Handle handle_ = Invalid();
    Close close_{};
};

// A closing function as a `Close` with no state.
template <auto Function>
struct CloseWith {
    template <typename Handle>
    void operator()(Handle handle) const noexcept {
        Function(handle);
    }
};

struct CloseFile {
    static HANDLE Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    void operator()(HANDLE handle) const noexcept { ::CloseHandle(handle); }
};

// A DC from GetDC goes back to the window it came from.
struct ReleaseWindowDc {
    HWND window = nullptr;
    void operator()(HDC dc) const noexcept { ::ReleaseDC(window, dc); }
};

// Puts the object that was selected before back into its DC.
struct RestoreSelection {
    HDC dc = nullptr;
    void operator()(HGDIOBJ previous) const noexcept { ::SelectObject(dc, previous); }
};

inline void DeleteGdiObject(HGDIOBJ object) noexcept { ::DeleteObject(object); }

using UniqueHandle = UniqueAny<HANDLE, CloseWith<::CloseHandle>>;  // null when empty
using UniqueFile = UniqueAny<HANDLE, CloseFile>;  // INVALID_HANDLE_VALUE when empty
using UniqueHkey = UniqueAny<HKEY, CloseWith<::RegCloseKey>>;
using UniqueHmodule = UniqueAny<HMODULE, CloseWith<::FreeLibrary>>;
using UniqueHwnd = UniqueAny<HWND, CloseWith<::DestroyWindow>>;
using UniqueHdc = UniqueAny<HDC, CloseWith<::DeleteDC>>;  // from CreateCompatibleDC
using UniqueWindowDc = UniqueAny<HDC, ReleaseWindowDc>;   // from GetDC
using UniqueHbitmap = UniqueAny<HBITMAP, CloseWith<DeleteGdiObject>>;
using UniqueHfont = UniqueAny<HFONT, CloseWith<DeleteGdiObject>>;
using UniqueHgdiobj = UniqueAny<HGDIOBJ, CloseWith<DeleteGdiObject>>;
using UniqueSelection = UniqueAny<HGDIOBJ, RestoreSelection>;
using UniqueMemoryFonts =
    UniqueAny<HANDLE, CloseWith<::RemoveFontMemResourceEx>>;  // AddFontMemResourceEx

// The DC of a window (of the screen for null) until the scope ends.
inline UniqueWindowDc GetWindowDc(HWND window) {
    return UniqueWindowDc(::GetDC(window), ReleaseWindowDc{window});
}

// Selects `object` into `dc` until the scope ends.
[[nodiscard]] inline UniqueSelection Select(HDC dc, HGDIOBJ object) {
    return UniqueSelection(::SelectObject(dc, object), RestoreSelection{dc});
}

}  // namespace win
