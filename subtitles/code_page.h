// The platform's decoder of a Windows code page: MultiByteToWideChar in the
// Windows build, glibc's iconv elsewhere. The core keeps no code-page table of
// its own; code_page_table.h derives its lookup tables from this.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace subtitles {

class CodePageDecoder {
  public:
    virtual ~CodePageDecoder() = default;

    // Appends the UTF-16 of bytes, which are one character's (one byte, or two
    // in a double-byte page). False, appending nothing, when they are not one
    // whole valid character.
    virtual bool DecodeCharacter(std::string_view bytes, std::u16string& out) = 0;
};

// nullptr when the platform lacks the page. The decoder is for one thread.
std::unique_ptr<CodePageDecoder> OpenCodePage(unsigned codePage);

}  // namespace subtitles
