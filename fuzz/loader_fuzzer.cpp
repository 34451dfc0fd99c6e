#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/subtitle_loader.h"

// The whole way a file takes: bounds, decoding, detection, parsing, stacking, the timeline.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Odd sizes also try a caller's frame rate for MicroDVD.
    subtitles::LoadResult result = subtitles::LoadSubtitles(bytes, size % 2 ? 23.976 : 0.0);
    fuzzing::Require(result.ok() == result.document.has_value(), "a document exactly when ok");
    fuzzing::Require(result.ok() || !result.message.empty(), "a failure says why");
    if (result.document) {
        fuzzing::Require(!result.document->cues.empty(), "ok means at least one cue");
        fuzzing::CheckDocument(*result.document, true);
    }
    return 0;
}
