// The code-page decoder of the Windows build: MultiByteToWideChar.
#include <windows.h>

#include <iterator>
#include <string>

#include "subtitles/code_page.h"

namespace subtitles {
namespace {

class WindowsDecoder final : public CodePageDecoder {
  public:
    explicit WindowsDecoder(UINT codePage) : codePage_(codePage) {}

    bool DecodeCharacter(std::string_view bytes, std::u16string& out) override {
        wchar_t units[8];
        // MB_ERR_INVALID_CHARS: an invalid sequence fails rather than becoming
        // the page's default character.
        const int count = MultiByteToWideChar(codePage_, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), units,
                                              static_cast<int>(std::size(units)));
        if (count <= 0) return false;
        out.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(count));
        return true;
    }

  private:
    UINT codePage_;
};

}  // namespace

std::unique_ptr<CodePageDecoder> OpenCodePage(unsigned codePage) {
    if (!IsValidCodePage(codePage)) return nullptr;
    return std::make_unique<WindowsDecoder>(codePage);
}

}  // namespace subtitles
