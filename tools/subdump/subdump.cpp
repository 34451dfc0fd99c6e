// subdump: loads a subtitle file exactly as the subtitle filter does and prints
// what it means, one JSON object per line.
//
//   subdump [--at MS] [--fps RATE] FILE
//
// First the document ({"document": ...}: format, encoding, PlayRes, wrap style,
// ScaledBorderAndShadow, colour matrix, embedded fonts by name and size). Then
// each cue in display order as the script says it: times, placement (\pos,
// \move, \org), margins, fades, clip, layer, stack level, and its lines as
// arrays of runs with every style value, karaoke syllable, drawing and \t
// animation. With --at, the cues shown at that time with their values evaluated
// then. When nothing loads, one line {"status": ..., "message": ...} and exit
// code 1; bad arguments: 2. The encoding chosen and why (for a code page its
// score and the runner-up's), and the lines the parser stepped over, are listed
// on stderr.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cue_json.h"
#include "json_writer.h"
#include "subtitles/evaluation.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/text_decoding.h"
#include "subtitles/text_scan.h"
#include "subtitles/timeline.h"
#include "subtitles/unicode.h"

namespace {

using namespace subtitles;
using namespace subdump;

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
        JsonWriter w;
        w.Open('{').Key("status").String(StatusName(result.status));
        w.Key("message").String(result.message).Close('}');
        Write(w.Take());
        return 1;
    }
    const Document& doc = *result.document;
    // The encoding and why, then what the parser stepped over, go to stderr, so
    // stdout stays one cue a line.
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fprintf(stderr, "encoding %s: %s\n", EncodingName(doc.encoding),
                 ExplainEncoding(bytes).c_str());
    for (const ParseIssue& issue : doc.issues) {
        std::fprintf(stderr, "line %d: %s\n", issue.line, issue.message.c_str());
    }
    Write(DocumentJson(doc));
    if (at) {
        const Timeline timeline(doc);
        std::vector<std::size_t> active;
        timeline.ActiveAt(*at, active);
        EvaluatedCue evaluated;
        for (const std::size_t index : active) {
            EvaluateCue(doc, index, *at, evaluated);
            Write(EvaluatedJson(doc, evaluated, *at));
        }
    } else {
        for (const Cue& cue : doc.cues) Write(CueJson(doc, cue));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
