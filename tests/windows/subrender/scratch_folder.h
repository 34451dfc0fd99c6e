// A fresh folder under the temporary folder for one test's files, removed with
// everything in it at the end of the test.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

// Owns its folder on disk. Copying is deleted because the copy's destructor would remove the
// folder while the first object still used it.
class ScratchFolder {
  public:
    ScratchFolder() {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id separates test programs running at once, the counter the folders within
        // one: the second in process 1234 is "subrender-test-1234-2".
        path_ = std::filesystem::path(temp) /
                (L"subrender-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++count_));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        // The overload with an error code does not report a failed removal by throwing, which
        // would end the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::wstring Path(std::wstring_view name) const { return (path_ / name).wstring(); }
    std::wstring Write(std::wstring_view name, std::string_view bytes) const {
        const std::wstring path = Path(name);
        // The temporary stream closes at the end of this statement, so the file is complete when
        // its path is returned.
        std::ofstream(std::filesystem::path(path), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

  private:
    static inline int count_ = 0;
    std::filesystem::path path_;
};
