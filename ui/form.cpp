/*
 * Turns a stored form description into a live window and then routes its messages. Load scales the
 * description to the screen, creates the frame, then places and creates each control and keeps it
 * in controls_. HandleMessage searches that list to pass on clicks and focus. Closing the main
 * form ends the application's loop, and a session end halts the program.
 */
#include "ui/form.h"

#include "ui/application.h"

namespace ui {

// Works in two independent steps: the font height follows the screen's resolution, the layout
// follows the height of the text. From 96 to 120 pixels per inch a font height of -11 becomes -14;
// with text height 13 stored and 16 measured, a width of 75 becomes 92.
FormDescription ScaledDescription(const FormDescription& stored, int screenPixelsPerInch,
                                  int measuredTextHeight) {
    FormDescription scaled = stored;
    if (screenPixelsPerInch != stored.pixelsPerInch) {
        scaled.fontHeight = ::MulDiv(stored.fontHeight, screenPixelsPerInch, stored.pixelsPerInch);
    }
    // A stored text height of 0 gives no ratio to scale by, so the layout stays as stored.
    if (measuredTextHeight == stored.textHeight || stored.textHeight == 0) return scaled;

    const auto scale = [&](int value) {
        return ::MulDiv(value, measuredTextHeight, stored.textHeight);
    };
    scaled.clientWidth = scale(stored.clientWidth);
    scaled.clientHeight = scale(stored.clientHeight);
    for (ControlDescription& control : scaled.controls) {
        control.left = scale(control.left);
        control.top = scale(control.top);
        control.width = scale(control.width);
        control.height = scale(control.height);
    }
    scaled.textHeight = measuredTextHeight;
    return scaled;
}

int ScreenPixelsPerInch() {
    const win::UniqueWindowDc screen = win::GetWindowDc(nullptr);
    return ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

int MeasureTextHeight(HFONT font) {
    const win::UniqueWindowDc screen = win::GetWindowDc(nullptr);
    // Declared after screen and so destroyed before it, while the device context still exists.
    const win::UniqueSelection selected = win::Select(screen.get(), font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen.get(), L"0", 1, &size);
    return size.cy;
}

namespace {

win::UniqueHfont MakeFont(const std::wstring& name, int height) {
    LOGFONTW logFont{};
    logFont.lfHeight = height;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfCharSet = DEFAULT_CHARSET;
    logFont.lfOutPrecision = OUT_DEFAULT_PRECIS;
    logFont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = DEFAULT_PITCH;
    // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
    name.copy(logFont.lfFaceName, LF_FACESIZE - 1);
    return win::UniqueHfont(::CreateFontIndirectW(&logFont));
}

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

}  // namespace

void Form::Load(const FormDescription& stored, bool ownTaskbarButton) {
    const int pixelsPerInch = ScreenPixelsPerInch();
    // The text can be measured only once the font exists, so this first pass passes the stored
    // text height and changes the font height alone.
    FormDescription d = ScaledDescription(stored, pixelsPerInch, stored.textHeight);
    font_ = MakeFont(d.fontName, d.fontHeight);
    // Starts from stored again, not from d, or the font height would be scaled twice.
    d = ScaledDescription(stored, pixelsPerInch, MeasureTextHeight(font_.get()));

    const DWORD exStyle = ownTaskbarButton ? WS_EX_APPWINDOW : 0;
    // The description gives the client area; this grows it to the outer size that window creation
    // expects.
    RECT frame{0, 0, d.clientWidth, d.clientHeight};
    ::AdjustWindowRectEx(&frame, kStyle, FALSE, exStyle);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const ClassInfo windowClass{d.className.c_str(), CS_DBLCLKS,
                                reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                ::LoadIconW(instance, L"MAINICON")};
    CreateOfClass(windowClass, exStyle, kStyle, d.caption.c_str(), CW_USEDEFAULT, CW_USEDEFAULT,
                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr);

    int id = 1;
    for (const ControlDescription& control : d.controls) {
        Control* component = FindComponent(control.name);
        // A described control without a matching component is skipped and uses up no id.
        if (!component) continue;
        component->Place(Handle(), control, font_.get(), id++);
        component->Handle();
        controls_.push_back(component);
    }
    // Runs last, so the handler finds the controls' windows already created.
    if (OnCreate) OnCreate();
}

void Form::OnCloseMessage() {
    Application* application = Application::Current();
    const bool mainForm = application && application->MainForm() == this;
    // Hide is the default; OnClose may change it, and None cancels the close. For the main form
    // the other actions all end the loop.
    CloseAction action = CloseAction::Hide;
    if (OnClose) OnClose(action);
    if (action == CloseAction::None) return;
    // The main form ends the loop and stays on screen until program end destroys it.
    if (mainForm) {
        application->Terminate();
    } else if (action == CloseAction::Minimize) {
        ::ShowWindow(Handle(), SW_MINIMIZE);
    } else {
        ::ShowWindow(Handle(), SW_HIDE);
    }
}

LRESULT Form::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            for (Control* control : controls_) {
                // lParam is zero for menu and accelerator commands. HandleAllocated comes first
                // because Handle would otherwise create a missing window in the middle of the
                // search.
                if (lParam && control->HandleAllocated() &&
                    control->Handle() == reinterpret_cast<HWND>(lParam)) {
                    control->Notify(HIWORD(wParam));
                    return 0;
                }
            }
            break;
        case WM_CLOSE:
            OnCloseMessage();
            return 0;
        case WM_SETFOCUS:
            // The first control in tab order takes the focus, so Space and Enter press it.
            for (Control* control : controls_) {
                // Asks for the handle only if there is one, so that taking the focus never creates
                // a window.
                const HWND child = control->HandleAllocated() ? control->Handle() : nullptr;
                if (child && (::GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) &&
                    ::IsWindowEnabled(child) && ::IsWindowVisible(child)) {
                    ::SetFocus(child);
                    return 0;
                }
            }
            break;
        case WM_QUERYENDSESSION:
            // Only agrees to the end of the session; another program may still refuse, so the end
            // steps wait for WM_ENDSESSION.
            return TRUE;
        case WM_ENDSESSION:
            // The session ends under the program: the program-end steps run now, the
            // close handler does not.
            if (wParam) {
                // A zero wParam means the session goes on after all, and nothing is run. Only the
                // main form halts, so other forms receiving the message do not.
                Application* application = Application::Current();
                if (application && application->MainForm() == this) application->Halt();
            }
            return 0;
        default:
            break;
    }
    // Messages that broke out of the switch, such as a command from no known control, get the base
    // class's handling.
    return Window::HandleMessage(message, wParam, lParam);
}

}  // namespace ui
