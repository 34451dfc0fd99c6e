/*
 * Parses the raw input as WebVTT and checks the document, which CheckDocument sorts by start
 * before stacking it.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/vtt_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    subtitles::Document doc;
    subtitles::ParseWebVtt(std::string_view(reinterpret_cast<const char*>(data), size), doc);
    fuzzing::CheckDocument(doc, false);  // WebVTT cues come in file order
    return 0;
}
