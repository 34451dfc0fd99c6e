// Where each cue's block goes in the frame: the script's space stretched onto
// the picture, \pos or the alignment's margins, and cues placed by their
// margins moved apart, stacked away from the edge they are anchored to.
#pragma once

#include <span>

#include "render/outline.h"
#include "subtitles/document.h"
#include "subtitles/evaluation.h"

namespace render {

// Script coordinates to frame pixels.
struct ScriptSpace {
    double sx = 1;
    double sy = 1;
    double x0 = 0;  // frame x of script x = 0
    Vec2 At(const subtitles::Point& p) const { return {x0 + p.x * sx, p.y * sy}; }
};

// True for the formats whose scripts have a space of their own (PlayRes), where
// borders and shadows are not pulled up to a pixel.
bool HasOwnSpace(const subtitles::Document& document);

ScriptSpace SpaceFor(const subtitles::Document& document, int frameWidth, int frameHeight);

// The alignment's column (0 left, 1 centre, 2 right) and row (0 bottom,
// 1 middle, 2 top), from a numpad alignment held to 1..9.
int AlignmentColumn(const subtitles::EvaluatedCue& cue);
int AlignmentRow(const subtitles::EvaluatedCue& cue);

// One laid-out cue to place: what Place reads, and what it fills in.
struct PlacedCue {
    const subtitles::EvaluatedCue* cue = nullptr;
    double width = 0;  // the block's size, frame pixels
    double height = 0;
    double edge = 0;      // border room around the block
    Vec2 block;           // out: its top-left in the frame, whole pixels
    Vec2 origin;          // out: the point rotations turn about
    bool hidden = false;  // out: stacked past the picture's far edge
};

// Places every cue of one frame, lower layers first and in a layer those that
// came first first (the earlier keeps its place when two would overlap).
void Place(std::span<PlacedCue> cues, const ScriptSpace& space, int frameWidth, int frameHeight);

}  // namespace render
