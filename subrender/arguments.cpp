/*
 * Turns the command-line words into checked options in a single pass. A word that starts with --
 * and has more than two characters is an option and consumes the next word as its value; other
 * words name the subtitle file. Option names and numeric values are narrowed to ASCII for parsing,
 * while paths stay wide. The first mistake ends the pass with a message, and missing options are
 * looked for only afterwards.
 */
#include "subrender/arguments.h"

#include <charconv>
#include <cwctype>

namespace subrender {
namespace {

// Plain ASCII digits of a wide argument, or empty when it has anything else.
std::string Ascii(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        // One space, control character or non-ASCII character empties the whole result, which the
        // number parsers then refuse.
        if (c <= 0x20 || c >= 0x7F) return {};
        out += static_cast<char>(c);
    }
    return out;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be consumed, so 12x fails although 12 was read; a value too large for T
    // fails through ec.
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    // The split is at the first x, so 640x480x2 fails on the tail of its second number.
    return ParseNumber(text.substr(0, x), width) && ParseNumber(text.substr(x + 1), height) &&
           width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

bool ParseColour(std::string_view text, std::uint32_t& colour) {
    // The leading # is optional, but six hex digits must follow: #FF8000 gives 0xFF8000, while F80
    // is refused.
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    return text.size() == 6 && text.find_first_of("+-") == std::string_view::npos &&
           ParseNumber(text, colour, 16);
}

}  // namespace

std::optional<Arguments> ParseArguments(std::span<const std::wstring_view> args,
                                        std::string& error) {
    Arguments parsed;
    bool haveAt = false;
    bool haveSize = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring_view arg = args[i];
        const bool option = arg.size() > 2 && arg.starts_with(L"--");
        if (!option) {
            if (!parsed.file.empty()) {
                error = "more than one subtitle file given";
                return std::nullopt;
            }
            parsed.file = arg;
            continue;
        }
        const std::string name = Ascii(arg);
        if (name != "--at" && name != "--size" && name != "--background" && name != "--out") {
            error = "unknown option " + (name.empty() ? std::string("(not ASCII)") : name);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        // The next word is taken whatever it looks like: in --at --size, the second word is read
        // as the time and refused.
        const std::wstring_view value = args[++i];
        const std::string text = Ascii(value);
        bool ok = true;
        if (name == "--at") {
            ok = ParseNumber(text, parsed.atMs) && parsed.atMs >= 0;
            haveAt = ok;
        } else if (name == "--size") {
            ok = ParseSize(text, parsed.width, parsed.height);
            haveSize = ok;
        } else if (name == "--background") {
            ok = ParseColour(text, parsed.background);
        } else {
            // Taken from the wide value, because text is empty when the path has a space or a
            // non-ASCII character.
            parsed.out = value;
            ok = !parsed.out.empty();
        }
        if (!ok) {
            error = "bad value for " + name +
                    (name == "--size"         ? " (WxH, 1 to " + std::to_string(kMaxSide) + " each)"
                     : name == "--background" ? " (RRGGBB)"
                     : name == "--at"         ? " (milliseconds, not negative)"
                                              : std::string());
            return std::nullopt;
        }
    }
    if (parsed.file.empty() || !haveAt || !haveSize || parsed.out.empty()) {
        error = parsed.file.empty() ? "no subtitle file given"
                : !haveAt           ? "--at is missing"
                : !haveSize         ? "--size is missing"
                                    : "--out is missing";
        return std::nullopt;
    }
    return parsed;
}

bool WantsPng(std::wstring_view path) {
    // The length check keeps the substr start from wrapping below zero; a name that is just .png
    // still passes.
    if (path.size() < 4) return false;
    const std::wstring_view tail = path.substr(path.size() - 4);
    return tail[0] == L'.' && std::towlower(tail[1]) == L'p' && std::towlower(tail[2]) == L'n' &&
           std::towlower(tail[3]) == L'g';
}

}  // namespace subrender
