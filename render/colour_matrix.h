// Script colours for a YUV frame: a script names the matrix its colours were
// picked under (YCbCr Matrix); drawn on a frame of another matrix they are
// converted, so the frame gets the Y'CbCr values the author saw.
#pragma once

#include "frames/yuv_matrix.h"
#include "subtitles/document.h"

namespace render {

// The RGB which the frame's matrix turns into the Y'CbCr that `script` gives
// `colour`. None and an absent matrix leave colours as written (so they take
// the frame's own matrix, chosen by its size); the PC variants share their TV
// matrix's weights (the overlay is blended at video levels either way). FCC and
// SMPTE 240M are taken as BT.601 and BT.709, their nearest neighbours.
subtitles::Colour ForFrame(subtitles::Colour colour, subtitles::ColourMatrix script,
                           frames::YuvMatrix frame);

}  // namespace render
