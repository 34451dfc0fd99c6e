// The evaluator over a parsed script: every cue at its start, its end, each
// millisecond of its first 64 and at times the input's last bytes choose.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/ssa_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t extra = 0;
    if (size >= 8) {
        std::memcpy(&extra, data + size - 8, 8);
    }
    subtitles::Document doc;
    subtitles::ParseSubStationAlpha(std::string_view(reinterpret_cast<const char*>(data), size),
                                    doc);
    for (std::size_t i = 0; i < doc.cues.size() && i < 64; ++i) {
        const subtitles::Cue& cue = doc.cues[i];
        for (std::int64_t t = 0; t < 64; ++t) fuzzing::CheckEvaluation(doc, i, cue.startMs + t);
        fuzzing::CheckEvaluation(doc, i, cue.endMs);
        fuzzing::CheckEvaluation(doc, i, cue.startMs + (cue.endMs - cue.startMs) / 2);
        fuzzing::CheckEvaluation(doc, i, extra);
        fuzzing::CheckEvaluation(doc, i, extra % 100000);
    }
    return 0;
}
