#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

struct AVFormatContext;
struct AVFrame;
class TCustomPlayer;

enum TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum TVideoDriver { vdDefault, vdDirectDraw, vdGDI };

// A sound or subtitle track of the open file the player can switch to.
struct TPlayerTrack {
    int StreamIndex = -1;   // the stream's index in its file
    bool Subtitle = false;  // else sound
    int Number = 0;         // 1, 2, ... among the tracks of its kind, in file order
    std::string Language;   // the stream's language tag ("eng"), empty when none
    std::string Title;
    std::string Codec;  // the libraries' codec name ("aac", "subrip", ...)
    bool Default = false;
};

// 0 (silent) ... 128 (samples unchanged).
using TAudioVolume = int;
constexpr TAudioVolume MaxAudioVolume = 128;

using TFileOpenEvent = std::function<void(TCustomPlayer* Sender, int64_t ADuration, int AFrameWidth,
                                          int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS)>;
using TStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState APlayState)>;
// The picture as a 24-bit bitmap; leaving AUpdate true writes the bitmap back into the picture.
using TPlayerVideoHookEvent =
    std::function<void(TCustomPlayer* Sender, QImage& ABitmap, int64_t APTS, bool& AUpdate)>;
// The display picture (planar YUV 4:2:0) whose planes the handler may change in place.
using TPlayerFrameHookEvent = std::function<void(TCustomPlayer* Sender, AVFrame* APicture, int APixFmt,
                                                 int AWidth, int AHeight, int64_t APTS)>;
// A decoded block of signed 16-bit interleaved samples, before volume and mute.
using TPlayerAudioHookEvent = std::function<void(TCustomPlayer* Sender, int64_t APTS, const uint8_t* ASample,
                                                 int ASize, int ASampleRate, int AChannels)>;
using TPlayerBeforeFindStreamInfoEvent =
    std::function<void(TCustomPlayer* Sender, AVFormatContext* AFormatContext)>;
