/*
 * Holds the program's one playback session and the two ways of releasing its COM references,
 * partial between graphs and full at exit.
 */
#include "playback/playback_session.h"

PlaybackSession Playback;

void DropGraph(PlaybackSession& session) {
    session.FMediaControl.Reset();
    session.FVideoWindow.Reset();
    session.FAudioRender.Reset();
    session.FVideoRender.Reset();
    session.FDirectVobSub.Reset();
    session.FCaptureGraphBuilder.Reset();
    // An Open command still waiting in its dialog finds this pointer changed and stops.
    session.FGraphBuilder.Reset();
}

void Clear(PlaybackSession& session) {
    session.FGraphBuilder.Reset();
    session.FCaptureGraphBuilder.Reset();
    session.FMediaControl.Reset();
    session.FVideoWindow.Reset();
    session.FDirectVobSub.Reset();
    session.FAudioRender.Reset();
    session.FVideoRender.Reset();
    session.fl_SrcFile.Reset();
    session.VideoFileName.clear();
    session.SubtitleFileName.clear();
}
