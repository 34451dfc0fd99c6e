// Scaffolding until the Open command lands: lets the application link.
#include "playback/open_command.h"

namespace playback {

void RunOpenCommand(PlaybackSession&, FileDialog&, HWND, MessageSink&) {}

}  // namespace playback
