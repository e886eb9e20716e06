#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The key frames in the picture of a short encoded piece. A piece encoded on its own starts with
// a key frame that a stretch of the whole file mostly does not have, and key frames are the
// largest pictures; a size stretched from pieces has to leave that out.
struct TPieceFrames {
    int Keys = 0;
    int64_t KeyBytes = 0;         // the key frames' packets together
    int64_t LongestKeyGapUs = 0;  // between two key frames of the piece; 0 with one
    double FrameRate = 0;         // pictures a second; 0 when the file does not say
};

// Reads the packets of an encoded piece. Empty when it can't be read or has no picture.
std::optional<TPieceFrames> ReadPieceFrames(const QString& path);

// Key frames this far apart in frames are assumed when no piece shows two (x264's and x265's
// own interval); never less than a piece, as none came inside one.
inline constexpr int kUnseenKeyIntervalFrames = 250;

// The bytes of a whole of wholeUs, from pieces of equal length, sampledUs together, that came to
// bytes: stretched, less the key frames the pieces had beyond their share of the whole's
// key-frame interval. pieces may be empty (no picture): then simply stretched.
int64_t StretchPieces(int64_t bytes, int64_t sampledUs, int64_t wholeUs,
                      const std::vector<TPieceFrames>& pieces);
