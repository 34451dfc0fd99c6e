/*
 * Scans an ASS/SSA script line by line for font charset numbers and turns the best one into a text
 * encoding through the language profiles. The Format line has to come before the Style lines,
 * because it tells which comma-separated field holds the charset. Style votes are counted over the
 * whole text, and a \fe override decides only when no style names a known page.
 */
#include "subtitles/charset_hint.h"

#include <cstdint>

#include "subtitles/language_profiles.h"
#include "subtitles/text_scan.h"

namespace subtitles {
namespace {

std::optional<TextEncoding> PageOfCharset(std::int64_t charset) {
    // Returned before the table is searched, so the default charset never wins a vote, however
    // many styles use it.
    if (charset == 1) return std::nullopt;
    for (const LanguageProfile& profile : LanguageProfiles()) {
        if (profile.charset == charset) return profile.encoding;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TextEncoding> CodePageHint(std::string_view bytes) {
    LineReader reader(bytes);
    std::string_view line;
    int encodingField = -1;  // its index in the styles' Format line
    std::int64_t counts[256] = {};
    std::optional<TextEncoding> override;
    while (reader.Next(line)) {
        line = Trim(line);
        // A Format line without an Encoding field leaves the index at -1, so a later one is tried.
        // "Format: Name, Encoding" gives index 1.
        if (StartsWithNoCase(line, "Format:") && encodingField < 0) {
            int index = 0;
            std::string_view fields = line.substr(7);
            while (!fields.empty()) {
                const std::size_t comma = fields.find(',');
                if (EqualsNoCase(Trim(fields.substr(0, comma)), "Encoding")) encodingField = index;
                if (comma == std::string_view::npos) break;
                fields.remove_prefix(comma + 1);
                ++index;
            }
        } else if (StartsWithNoCase(line, "Style:") && encodingField >= 0) {
            std::string_view fields = line.substr(6);
            for (int index = 0; index < encodingField && !fields.empty(); ++index) {
                const std::size_t comma = fields.find(',');
                fields =
                    comma == std::string_view::npos ? std::string_view{} : fields.substr(comma + 1);
            }
            std::int64_t charset = 0;
            // The range check protects the 256-entry array from numbers in the file.
            if (ParseInteger(fields.substr(0, fields.find(',')), charset) && charset >= 0 &&
                charset < 256) {
                ++counts[charset];
            }
        } else if (!override && StartsWithNoCase(line, "Dialogue:")) {
            for (std::size_t at = line.find("\\fe"); at != std::string_view::npos;
                 at = line.find("\\fe", at + 3)) {
                std::size_t digits = at + 3;
                std::int64_t charset = 0;
                // A \fe without digits or with an unmapped charset is passed over, and the search
                // goes on in the same line.
                if (ReadDigits(line, digits, charset) && PageOfCharset(charset)) {
                    override = PageOfCharset(charset);
                    break;
                }
            }
        }
    }
    int best = -1;
    for (int charset = 0; charset < 256; ++charset) {
        // The strict comparison gives a tie to the lower charset number.
        if (counts[charset] > 0 && PageOfCharset(charset) &&
            (best < 0 || counts[charset] > counts[best])) {
            best = charset;
        }
    }
    if (best >= 0) return PageOfCharset(best);
    return override;
}

}  // namespace subtitles
