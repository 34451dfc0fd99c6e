// The texts the Open command shows in its message box.
#pragma once

namespace playback {

// A stretch of the graph that did not connect.
inline constexpr wchar_t kSourceStretchMessage[] =
    L"Внимание! Произошла ошибка на участке от фильтра источника  fl_SrcFile  до фильтра "
    L"FDirectVobSub";
inline constexpr wchar_t kAudioStretchMessage[] =
    L"Внимание! Произошла ошибка на участке вывода звука";
inline constexpr wchar_t kVideoStretchMessage[] =
    L"Внимание! Произошла ошибка на участке от фильтра FDirectVobSub до фильтра FVideoRender";

// An object the command needs that could not be created or obtained.
inline constexpr wchar_t kNoFilterGraphMessage[] =
    L"Внимание! Не удалось создать диспетчер графа фильтров FGraphBuilder";
inline constexpr wchar_t kNoCaptureGraphBuilderMessage[] =
    L"Внимание! Не удалось создать построитель графа FCaptureGraphBuilder";
inline constexpr wchar_t kNoSubtitleFilterMessage[] =
    L"Внимание! Не удалось создать фильтр субтитров FDirectVobSub";
inline constexpr wchar_t kNoMediaControlMessage[] =
    L"Внимание! Не удалось получить управление графом FMediaControl";
inline constexpr wchar_t kNoVideoWindowMessage[] =
    L"Внимание! Не удалось получить окно видео FVideoWindow";

}  // namespace playback
