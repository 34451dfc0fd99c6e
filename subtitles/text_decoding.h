// Turning a subtitle file's bytes into UTF-8 text: byte-order marks, UTF-16/32,
// and the Windows code pages of files without a mark.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "subtitles/document.h"

namespace subtitles {

// The encoding the bytes announce (a byte-order mark) or plainly show (UTF-16/32
// without a mark: ASCII text with every second or fourth byte NUL). Utf8 stands
// for "not wide": DecodeText decides between UTF-8 and the code pages.
TextEncoding SniffWideEncoding(std::string_view bytes, std::size_t* bomLength = nullptr);

// The most plausible Windows code page for bytes that are not UTF-8 (see
// encoding_detection.h).
TextEncoding GuessCodePage(std::string_view bytes);

struct DecodedText {
    TextEncoding encoding = TextEncoding::Utf8;
    std::string_view text;   // UTF-8 without a byte-order mark
    bool mayHoldNul = true;  // false where text is known to have no NUL character
};

// `text` points into `bytes` when they already are valid UTF-8 (no copy), else
// into `storage`. Malformed sequences become U+FFFD; nothing else is dropped.
DecodedText DecodeText(std::string_view bytes, std::string& storage);

// Why DecodeText chooses the encoding it does, in a few English words: "a
// byte-order mark", "valid UTF-8", or for a code page its score and the
// runner-up's ("windows-1250 2.86, then windows-1252 2.55").
std::string ExplainEncoding(std::string_view bytes);

// Text with its NUL characters replaced by U+FFFD, except those at the end (the
// padding some tools leave), which are dropped. text itself when it has none,
// else a view of storage.
std::string_view ReplaceNulCharacters(std::string_view text, std::string& storage);

// Code page to UTF-8 (undefined bytes and broken sequences become U+FFFD).
void AppendCodePage(std::string& out, std::string_view bytes, TextEncoding codePage);

}  // namespace subtitles
