// The code-page decoder of the native build: glibc's iconv.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "subtitles/code_page.h"

namespace subtitles {
namespace {

class IconvDecoder final : public CodePageDecoder {
  public:
    explicit IconvDecoder(iconv_t handle) : handle_(handle) {}
    ~IconvDecoder() override { iconv_close(handle_); }
    IconvDecoder(const IconvDecoder&) = delete;
    IconvDecoder& operator=(const IconvDecoder&) = delete;

    bool DecodeCharacter(std::string_view bytes, std::u16string& out) override {
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // no state from a failed call
        char16_t units[8];
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char* outPtr = reinterpret_cast<char*>(units);
        std::size_t outLeft = sizeof units;
        if (iconv(handle_, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return false;
        }
        // Flushes what a stateful page (Vietnamese composes) still holds.
        if (iconv(handle_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
            return false;
        }
        const std::size_t count = (sizeof units - outLeft) / sizeof(char16_t);
        if (count == 0) return false;
        out.append(units, count);
        return true;
    }

  private:
    iconv_t handle_;
};

}  // namespace

std::unique_ptr<CodePageDecoder> OpenCodePage(unsigned codePage) {
    const std::string name = "CP" + std::to_string(codePage);
    // Native byte order: the bytes are read back as char16_t.
    const iconv_t handle = iconv_open("UTF-16LE", name.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
    return std::make_unique<IconvDecoder>(handle);
}

}  // namespace subtitles
