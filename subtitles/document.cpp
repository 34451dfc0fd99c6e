#include "subtitles/document.h"

namespace subtitles {

bool AllBlank(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == ' ' || utf8[i] == '\t') continue;
        // U+00A0, the no-break space of \h, is C2 A0.
        if (utf8[i] == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA0') {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

bool Document::Empty(const Cue& cue) const {
    for (const Run& run : RunsOf(cue)) {
        if (run.commandCount > 0 || !AllBlank(TextOf(run))) return false;
    }
    return true;
}

const char* FormatName(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::SubRip:
            return "srt";
        case SubtitleFormat::SubStationAlpha:
            return "ssa";
        case SubtitleFormat::AdvancedSubStationAlpha:
            return "ass";
        case SubtitleFormat::WebVtt:
            return "vtt";
        case SubtitleFormat::MicroDvd:
            return "microdvd";
    }
    return "unknown";
}

const char* EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return "utf-8";
        case TextEncoding::Utf16Le:
            return "utf-16le";
        case TextEncoding::Utf16Be:
            return "utf-16be";
        case TextEncoding::Utf32Le:
            return "utf-32le";
        case TextEncoding::Utf32Be:
            return "utf-32be";
        case TextEncoding::Windows1250:
            return "windows-1250";
        case TextEncoding::Windows1251:
            return "windows-1251";
        case TextEncoding::Windows1252:
            return "windows-1252";
        case TextEncoding::Windows1253:
            return "windows-1253";
        case TextEncoding::Windows1254:
            return "windows-1254";
        case TextEncoding::Windows1255:
            return "windows-1255";
        case TextEncoding::Windows1256:
            return "windows-1256";
        case TextEncoding::Windows1257:
            return "windows-1257";
        case TextEncoding::Windows1258:
            return "windows-1258";
        case TextEncoding::Windows874:
            return "windows-874";
        case TextEncoding::Windows932:
            return "windows-932";
        case TextEncoding::Windows936:
            return "windows-936";
        case TextEncoding::Windows949:
            return "windows-949";
        case TextEncoding::Windows950:
            return "windows-950";
    }
    return "unknown";
}

}  // namespace subtitles
