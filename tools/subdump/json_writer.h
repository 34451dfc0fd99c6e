// A small JSON writer for subdump's one-object-a-line output: it places the
// commas, escapes strings and writes numbers without trailing zeros.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "subtitles/document.h"

namespace subdump {

// Calls chain, and the order of calls makes the JSON. The caller must pair each Open with a Close
// of the matching bracket and put a Key before each value in an object, as neither is checked.
// Every value and key passes through Separate first, which decides on the comma.
class JsonWriter {
  public:
    JsonWriter& Open(char bracket) {
        Separate();
        out_ += bracket;
        first_.push_back(true);
        return *this;
    }
    // Writes no comma itself: Open has already marked the outer level as non-empty, so whatever
    // follows the closed bracket gets one. Needs an open bracket, because popping an empty first_
    // is undefined.
    JsonWriter& Close(char bracket) {
        out_ += bracket;
        first_.pop_back();
        return *this;
    }
    JsonWriter& Key(std::string_view key) {
        Separate();
        AppendString(key);
        out_ += ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& String(std::string_view utf8) {
        Separate();
        AppendString(utf8);
        return *this;
    }
    JsonWriter& Number(double value) {
        Separate();
        // JSON has no way to write NaN or infinity, so both become null.
        if (!std::isfinite(value)) {
            out_ += "null";
            return *this;
        }
        char text[40];
        // The 1e15 bound keeps the cast within the range of long long, and a whole number such as
        // 1200 keeps its own zeros.
        if (value == std::floor(value) && std::fabs(value) < 1e15) {
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
            out_ += text;
            return *this;
        }
        // Four decimals, then trimmed: 2.5 goes from "2.5000" to "2.5", and 0.00001 from "0.0000"
        // through "0." to "0".
        std::snprintf(text, sizeof text, "%.4f", value);
        std::string_view trimmed(text);
        while (trimmed.ends_with('0')) trimmed.remove_suffix(1);
        if (trimmed.ends_with('.')) trimmed.remove_suffix(1);
        out_ += trimmed;
        return *this;
    }
    JsonWriter& Bool(bool value) {
        Separate();
        out_ += value ? "true" : "false";
        return *this;
    }
    // "#RRGGBBAA", AA the opacity.
    JsonWriter& Colour(const subtitles::Colour& c) {
        char text[16];
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
        return String(text);
    }
    JsonWriter& Point(const subtitles::Point& p) {
        return Open('{').Key("x").Number(p.x).Key("y").Number(p.y).Close('}');
    }

    // The line so far, and a fresh writer for the next.
    std::string Take() {
        std::string line = std::move(out_);
        line += '\n';
        // A moved-from string has unspecified content, so it is cleared before the next line.
        out_.clear();
        first_.clear();
        return line;
    }

  private:
    // Traced for {"x":1,"y":2}: Open pushes true; Key x finds true, writes no comma and sets
    // false; the 1 only uses up afterKey_; Key y finds false and writes the comma. Outside any
    // bracket nothing is written.
    void Separate() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += ',';
            first_.back() = false;
        }
    }
    void AppendString(std::string_view utf8) {
        out_ += '"';
        for (const char c : utf8) {
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                default:
                    // Without the cast, a signed char would make the bytes of multi-byte UTF-8
                    // characters negative and send them down the escape path; they must be copied
                    // as they are.
                    if (static_cast<unsigned char>(c) < 0x20) {
                        char escape[8];
                        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                        out_ += escape;
                    } else {
                        out_ += c;
                    }
            }
        }
        out_ += '"';
    }

    std::string out_;
    std::vector<bool> first_;  // per open bracket: nothing written inside yet
    bool afterKey_ = false;
};

}  // namespace subdump
