/*
 * Obtains the graph's control and window interfaces, makes the video window a child of the panel
 * and starts playback last, once the window is in place.
 */
#include "playback/video_placement.h"

#include "playback/media_platform.h"
#include "playback/open_messages.h"

namespace playback {

void PlaceVideoAndRun(PlaybackSession& session, HWND panel, MessageSink& messages) {
    QueryMediaControl(session.FGraphBuilder.Get(), session.FMediaControl);
    QueryVideoWindow(session.FGraphBuilder.Get(), session.FVideoWindow);
    // Each query empties its pointer first, so null here means this graph did not supply the
    // interface.
    if (!session.FMediaControl) {
        messages.ShowMessage(kNoMediaControlMessage);
        return;
    }
    if (!session.FVideoWindow) {
        messages.ShowMessage(kNoVideoWindowMessage);
        return;
    }
    const auto owner = reinterpret_cast<OAHWND>(panel);
    session.FVideoWindow->put_Owner(owner);
    session.FVideoWindow->put_WindowStyle(kVideoWindowStyle);
    session.FVideoWindow->put_MessageDrain(owner);
    RECT client{};
    GetClientRect(panel, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    session.FVideoWindow->SetWindowPosition(0, 0, client.right, client.bottom);
    session.FMediaControl->Run();
}

}  // namespace playback
