// Owners of the GDI objects the font provider keeps: a memory DC, fonts, a
// memory font registration, and the restorer of a DC's selected object.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace subtitle_filter {

struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct MemoryFontDeleter {
    void operator()(HANDLE fonts) const { RemoveFontMemResourceEx(fonts); }
};

using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using UniqueMemoryFonts = std::unique_ptr<void, MemoryFontDeleter>;

// Selects an object into a DC for the life of the scope.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { SelectObject(dc_, previous_); }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace subtitle_filter
