// subdump: loads a subtitle file exactly as the subtitle filter does and prints
// what it would draw, one JSON object per line.
//
//   subdump [--at MS] [--fps RATE] FILE
//
// Each cue in display order: start and end in ms, format, encoding, alignment,
// position (when set), margins, layer, stack level, and its lines as arrays of
// styled runs. With --at, only the cues shown at that time. When nothing loads,
// one line {"status": ..., "message": ...} and exit code 1; bad arguments: 2.
// Lines the parser stepped over are listed on stderr.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/subtitle_loader.h"
#include "subtitles/text_scan.h"
#include "subtitles/timeline.h"
#include "subtitles/unicode.h"

namespace {

using namespace subtitles;

void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void AppendNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(text, sizeof text, "%.4f", value);
        std::string_view trimmed(text);
        while (trimmed.ends_with('0')) trimmed.remove_suffix(1);
        if (trimmed.ends_with('.')) trimmed.remove_suffix(1);
        out += trimmed;
        return;
    }
    out += text;
}

void AppendColour(std::string& out, const Colour& colour) {
    char text[16];
    std::snprintf(text, sizeof text, "\"#%02X%02X%02X%02X\"", colour.r, colour.g, colour.b,
                  colour.a);
    out += text;
}

void AppendRun(std::string& out, const Run& run) {
    out += "{\"text\":";
    AppendJsonString(out, Utf16ToUtf8(run.text));
    out += ",\"bold\":";
    out += run.bold ? "true" : "false";
    out += ",\"italic\":";
    out += run.italic ? "true" : "false";
    out += ",\"underline\":";
    out += run.underline ? "true" : "false";
    out += ",\"strikeOut\":";
    out += run.strikeOut ? "true" : "false";
    out += ",\"colour\":";
    AppendColour(out, run.primary);
    out += ",\"outlineColour\":";
    AppendColour(out, run.outline);
    out += ",\"backColour\":";
    AppendColour(out, run.back);
    out += ",\"font\":";
    AppendJsonString(out, Utf16ToUtf8(run.fontName));
    out += ",\"size\":";
    AppendNumber(out, run.fontSize);
    out += '}';
}

std::string CueJson(const Document& doc, const Cue& cue) {
    std::string out =
        "{\"start\":" + std::to_string(cue.startMs) + ",\"end\":" + std::to_string(cue.endMs);
    out += ",\"format\":\"";
    out += FormatName(doc.format);
    out += "\",\"encoding\":\"";
    out += EncodingName(doc.encoding);
    out += "\",\"alignment\":" + std::to_string(cue.alignment);
    if (cue.position) {
        out += ",\"position\":{\"x\":";
        AppendNumber(out, cue.position->x);
        out += ",\"y\":";
        AppendNumber(out, cue.position->y);
        out += '}';
    }
    out += ",\"margins\":{\"left\":" + std::to_string(cue.margins.left) +
           ",\"right\":" + std::to_string(cue.margins.right) +
           ",\"vertical\":" + std::to_string(cue.margins.vertical) + "}";
    out += ",\"outline\":";
    AppendNumber(out, cue.outlineWidth);
    out += ",\"shadow\":";
    AppendNumber(out, cue.shadowDepth);
    out += ",\"borderStyle\":" + std::to_string(static_cast<int>(cue.borderStyle));
    if (cue.fadeInMs != 0 || cue.fadeOutMs != 0) {
        out += ",\"fade\":[" + std::to_string(cue.fadeInMs) + "," + std::to_string(cue.fadeOutMs) +
               "]";
    }
    out += ",\"layer\":" + std::to_string(cue.layer) +
           ",\"stackLevel\":" + std::to_string(cue.stackLevel);
    out +=
        ",\"playRes\":[" + std::to_string(doc.playResX) + "," + std::to_string(doc.playResY) + "]";
    out += ",\"lines\":[";
    for (std::size_t l = 0; l < cue.lines.size(); ++l) {
        if (l > 0) out += ',';
        out += '[';
        for (std::size_t r = 0; r < cue.lines[l].runs.size(); ++r) {
            if (r > 0) out += ',';
            AppendRun(out, cue.lines[l].runs[r]);
        }
        out += ']';
    }
    out += "]}\n";
    return out;
}

void Write(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int Usage() {
    std::fputs("usage: subdump [--at MS] [--fps RATE] FILE\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::int64_t> at;
    double fps = 0;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--at" && i + 1 < argc) {
            std::int64_t ms = 0;
            if (!ParseInteger(argv[++i], ms)) return Usage();
            at = ms;
        } else if (arg == "--fps" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], fps) || fps <= 0) return Usage();
        } else if (!arg.starts_with("--") && file == nullptr) {
            file = argv[i];
        } else {
            return Usage();
        }
    }
    if (file == nullptr) return Usage();

    const LoadResult result = LoadSubtitleFile(std::filesystem::path(file), fps);
    if (!result.ok()) {
        std::string line = "{\"status\":\"";
        line += StatusName(result.status);
        line += "\",\"message\":";
        AppendJsonString(line, result.message);
        line += "}\n";
        Write(line);
        return 1;
    }
    const Document& doc = *result.document;
    // What the parser stepped over goes to stderr, so stdout stays one cue a line.
    for (const ParseIssue& issue : doc.issues) {
        std::fprintf(stderr, "line %d: %s\n", issue.line, issue.message.c_str());
    }
    if (at) {
        const Timeline timeline(doc);
        std::vector<std::size_t> active;
        timeline.ActiveAt(*at, active);
        for (const std::size_t index : active) Write(CueJson(doc, doc.cues[index]));
    } else {
        for (const Cue& cue : doc.cues) Write(CueJson(doc, cue));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
