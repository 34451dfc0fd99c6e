/*
 * Turns the outcome of loading a subtitle file into a short Russian notice, and the notice into a
 * document that can be drawn like subtitles. LoadNoticeText picks the wording from the load status
 * and goes back to the file system only for an unreadable file. NoticeDocument then wraps a text
 * in a single timed cue and runs it through the ordinary loader.
 */
#include "subtitle_filter/load_notice.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace subtitle_filter {
namespace {

using subtitles::LoadStatus;

// This prefix is for files whose contents could not be had; the next one is for files that were
// read but hold nothing usable.
constexpr char kNotRead[] = "Файл субтитров не прочитан: ";
constexpr char kNotShown[] = "Субтитры не показаны: ";

// Why a file the loader could not read is unreadable, asked of the system.
std::string UnreadableReason(const std::wstring& path) {
    // Sharing everything keeps this open from failing over its own share mode while others have
    // the file open; a sharing violation then means that another holder denies reading.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is fetched before any other system call can overwrite it. If the file opens this
    // time, the code is ERROR_SUCCESS and the default case gives the general wording.
    const DWORD error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "он занят другой программой";
        case ERROR_ACCESS_DENIED: {
            // Opening a folder this way also fails with ERROR_ACCESS_DENIED, so the attributes
            // tell a folder from a file without read permission.
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            const bool folder = attributes != INVALID_FILE_ATTRIBUTES &&
                                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            return folder ? "это папка, а не файл" : "нет доступа к нему";
        }
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "его больше нет";
        default:
            return "ошибка чтения";
    }
}

}  // namespace

std::optional<std::string> LoadNoticeText(const subtitles::LoadResult& result,
                                          const std::wstring& path) {
    switch (result.status) {
        case LoadStatus::Ok:
            // all_of is true for an empty list, so a document without cues gets the notice just
            // like one whose cues are all empty. One cue with something to show is enough for no
            // notice.
            if (result.document &&
                !std::all_of(
                    result.document->cues.begin(), result.document->cues.end(),
                    [&](const subtitles::Cue& cue) { return result.document->Empty(cue); }))
                return std::nullopt;
            return std::string(kNotShown) + "в файле нет текста для показа";
        case LoadStatus::NotFound:
            return std::string(kNotRead) + "файл не найден";
        case LoadStatus::TooLarge:
            // The limit is spelled out in the text, so it has to be changed along with the
            // loader's own.
            return std::string(kNotRead) + "он больше 64 МБ";
        case LoadStatus::Unreadable:
            return std::string(kNotRead) + UnreadableReason(path);
        case LoadStatus::Binary:
        case LoadStatus::UnknownFormat:
            return std::string(kNotShown) + "это не файл субтитров";
        case LoadStatus::MediaFile:
            return std::string(kNotShown) + "это видео, звук или картинка, а не субтитры";
        case LoadStatus::Empty:
            return std::string(kNotShown) + "в файле нет ни одной реплики";
    }
    // Reached only by a status that none of the cases above names.
    return std::string(kNotRead) + "ошибка чтения";
}

subtitles::Document NoticeDocument(const std::string& text) {
    // The notice goes through the parser as a one-cue SubRip file, so that it takes
    // the same model and style as the subtitles it stands in for.
    const std::string file = "1\n00:00:00,000 --> 00:00:05,000\n" + text + "\n";
    // The end time is written as text in the cue, so changing kNoticeMs alone stops the build
    // here.
    static_assert(kNoticeMs == 5000, "the cue's end time above");
    subtitles::LoadResult loaded = subtitles::LoadSubtitles(file, 0);
    // If the loader gives no document, the caller gets an empty one and nothing is drawn.
    return loaded.document ? std::move(*loaded.document) : subtitles::Document{};
}

}  // namespace subtitle_filter
