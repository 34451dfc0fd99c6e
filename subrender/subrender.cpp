// subrender: draws one frame of a subtitle file as the program shows it, over a
// plain background, into a picture file. For script authors and comparisons.
//
//   subrender FILE --at MS --size WxH [--background RRGGBB] --out OUT.bmp|OUT.png
//
// Exit codes: 0 written, 1 the file gives no subtitles or the picture cannot be
// written (one line on stderr says why), 2 bad arguments.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "subrender/arguments.h"
#include "subrender/frame_render.h"
#include "subrender/image_file.h"
#include "win/text.h"

namespace {

int Fail(int code, std::string_view subject, const std::string& message) {
    std::fprintf(stderr, "subrender: %s%s%s\n", std::string(subject).c_str(),
                 subject.empty() ? "" : ": ", message.c_str());
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::wstring_view> args(argv + 1, argv + argc);
    std::string error;
    const auto parsed = subrender::ParseArguments(args, error);
    if (!parsed) {
        Fail(2, "", error);
        std::fprintf(stderr, "%s\n", subrender::kUsage);
        return 2;
    }

    subrender::Frame frame;
    if (!subrender::RenderFrame(parsed->file, parsed->atMs, parsed->width, parsed->height,
                                parsed->background, frame, error)) {
        return Fail(1, win::FromWide(parsed->file), error);
    }

    bool written = false;
    if (subrender::WantsPng(parsed->out)) {
        if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
            written =
                subrender::WritePng(parsed->out, frame.pixels, frame.width, frame.height, error);
            CoUninitialize();
        } else {
            error = "COM is not available for the PNG encoder";
        }
    } else {
        written = subrender::WriteBmp(parsed->out, frame.pixels, frame.width, frame.height, error);
    }
    return written ? 0 : Fail(1, win::FromWide(parsed->out), error);
}
