/*
 * Parses the raw input as an SSA script, then checks that the format is one of the two SSA kinds
 * and that the parser left the cues sorted by start.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/ssa_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    subtitles::Document doc;
    subtitles::ParseSubStationAlpha(std::string_view(reinterpret_cast<const char*>(data), size),
                                    doc);
    fuzzing::Require(doc.format == subtitles::SubtitleFormat::SubStationAlpha ||
                         doc.format == subtitles::SubtitleFormat::AdvancedSubStationAlpha,
                     "an SSA script is ssa or ass");
    fuzzing::CheckDocument(doc, true);
    return 0;
}
