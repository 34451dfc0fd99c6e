/*
 * Keeps what Place was given, so Handle can also make the window again after it was destroyed.
 */
#include "ui/control.h"

namespace ui {

void Control::Place(HWND parent, const ControlDescription& description, HFONT font, int id) {
    parent_ = parent;
    description_ = description;
    font_ = font;
    id_ = id;
}

HWND Control::Handle() {
    if (!HandleAllocated() && parent_) CreateHandle(parent_, description_, font_, id_);
    return CurrentHandle();
}

}  // namespace ui
