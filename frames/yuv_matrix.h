// Which YUV matrix a picture uses, and the coefficients of the limited-range
// (video levels) conversions both ways.
#pragma once

namespace frames {

enum class YuvMatrix {
    Bt601,  // standard definition
    Bt709,  // high definition
};

// Pictures under 720 lines are taken as BT.601, from 720 lines as BT.709: the
// frame carries no colour information of its own here.
inline YuvMatrix MatrixForHeight(int height) {
    return height < 720 ? YuvMatrix::Bt601 : YuvMatrix::Bt709;
}

// Luma weights of R and B (G's is 1 - kr - kb).
struct LumaWeights {
    double kr;
    double kb;
};

inline LumaWeights WeightsOf(YuvMatrix matrix) {
    return matrix == YuvMatrix::Bt601 ? LumaWeights{0.299, 0.114} : LumaWeights{0.2126, 0.0722};
}

}  // namespace frames
