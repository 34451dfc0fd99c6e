#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/subtitle_loader.h"
#include "subtitles/text_decoding.h"
#include "subtitles/unicode.h"

// The whole way a file takes: bounds, decoding, detection, parsing, stacking, the timeline.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Whatever the bytes and whichever code page wins, the text is UTF-8.
    std::string storage;
    const subtitles::DecodedText decoded = subtitles::DecodeText(bytes, storage);
    fuzzing::Require(subtitles::ValidUtf8Prefix(decoded.text) == decoded.text.size(),
                     "decoded text is valid UTF-8");
    fuzzing::Require(decoded.mayHoldNul || decoded.text.find('\0') == std::string_view::npos,
                     "text said to hold no NUL has none");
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
