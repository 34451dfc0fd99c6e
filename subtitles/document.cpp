#include "subtitles/document.h"

namespace subtitles {

bool Document::Empty(const Cue& cue) const {
    for (const Run& run : RunsOf(cue)) {
        if (run.commandCount > 0) return false;
        for (const char16_t c : TextOf(run)) {
            if (c != u' ' && c != u'\t' && c != 0xA0) return false;
        }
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
        case TextEncoding::Windows1251:
            return "windows-1251";
        case TextEncoding::Windows1252:
            return "windows-1252";
    }
    return "unknown";
}

}  // namespace subtitles
