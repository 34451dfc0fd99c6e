#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "subtitles/microdvd_parser.h"

// The first byte picks the caller's frame rate: none, a film's, or out of range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double frameRate = 0;
    if (size > 0) {
        constexpr double kRates[] = {0, 23.976, 25, 29.97, 60, -1, 1e9, 0.001};
        frameRate = kRates[data[0] % 8];
        ++data;
        --size;
    }
    subtitles::Document doc;
    subtitles::ParseMicroDvd(std::string_view(reinterpret_cast<const char*>(data), size), frameRate,
                             doc);
    fuzzing::CheckDocument(doc, false);  // MicroDVD cues come in file order
    return 0;
}
