// The tail of the Open command: the graph's video window taken into the panel,
// sized to the panel's client area once, and the graph started.
#pragma once

#include <windows.h>

#include "playback/open_command.h"
#include "playback/playback_session.h"

namespace playback {

// WS_CHILD | WS_CLIPSIBLINGS: a child window without caption or border.
inline constexpr long kVideoWindowStyle = 0x44000000;

// Fills FMediaControl and FVideoWindow from FGraphBuilder, places the video window
// at 0,0 of the panel with the panel's client size and runs the graph. Where the
// graph manager does not answer for one of the two interfaces, says so through
// messages and runs nothing.
void PlaceVideoAndRun(PlaybackSession& session, HWND panel, MessageSink& messages);

}  // namespace playback
