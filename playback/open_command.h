// The Open command: asks for a video and a subtitle file, builds the subtitled
// DirectShow graph, embeds the video window in the panel and starts playback.
#pragma once

#include <string>

#include <windows.h>

#include "playback/playback_session.h"

namespace playback {

// What the command needs of the window's file-open dialog.
class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual void SetTitle(const std::wstring& title) = 0;
    // Modal; true when the user confirmed a file.
    virtual bool Execute() = 0;
    // The last confirmed full path.
    virtual std::wstring FileName() const = 0;
};

// Where the command's messages go: a modal box with the application's title as
// caption, no icon, one OK button.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::wstring& text) = 0;
};

// Runs the command on the main thread. Throws InterfaceNotSupported when the
// subtitle filter refuses its control interface.
void RunOpenCommand(PlaybackSession& session, FileDialog& dialog, HWND panel,
                    MessageSink& messages);

}  // namespace playback
