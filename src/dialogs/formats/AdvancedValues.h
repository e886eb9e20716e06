#pragma once

#include <QString>
#include <QStringList>

// The advanced settings window's texts and readers: how a format's values and the current
// settings are shown in the eight boxes, and how typed texts are read back. No widgets here.

struct TFormatInfo;
struct TZorbinOutPutOptions;

// Ranges a typed value must lie in (items of the format's own lists are always accepted).
inline constexpr int kMinTypedSide = 80;
inline constexpr int kMaxTypedWidth = 1920;
inline constexpr int kMaxTypedHeight = 1280;
inline constexpr double kMinTypedFrameRate = 12;
inline constexpr double kMaxTypedFrameRate = 30;

// The leading digits of a bit-rate text as kbit/s ("512 kbps" gives 512); 0 without a leading
// digit or when the number does not fit.
int ReadBitRate(const QString& text);

// The frame-rate number at the start of text ("29.97 fps" gives "29.97"), or an empty text when
// it is not a rate from 12 to 30 fps written as digits with at most single dots.
QString ReadFrameRate(const QString& text);

// "WxH" with one "x", integer sides, width 80..1920, height 80..1280, both multiples of 4.
bool ValidResolution(const QString& text);

// The integer before word in text ("2 Channels Stereo", "Channel" gives 2); 0 when none.
int NumberBefore(const QString& text, const QString& word);

// What each box shows for a value: the format's default (from its record) and the current one
// (from the output options). A bit rate of -1 and a rate of "Keep original" show "Keep original".
QString BitRateText(int kbps);
QString FrameRateText(const QString& rate);
QString FormatChannelText(int channels);   // the format's own default
QString CurrentChannelText(int channels);  // the current settings'
QString SampleRateText(int hz);

// One of the eight boxes: its items and the text to select.
struct TBoxFill {
    QStringList Items;
    QString DefaultText;  // the format's own value, selected first
    QString CurrentText;  // the current setting, selected (or typed) over it; empty = none
};

enum TAdvancedBox {
    abVideoEncoder,
    abResolution,
    abVideoBitRate,
    abFrameRate,
    abAudioEncoder,
    abChannel,
    abSampleRate,
    abAudioBitRate,
    abCount
};

// The fill of every box for a format and the current settings. The video boxes stay empty when
// the format has no video encoder.
void AdvancedBoxFills(const TFormatInfo& format, const TZorbinOutPutOptions& current,
                      TBoxFill (&fills)[abCount]);

// Texts shown in the eight boxes, as read back by ReadAdvancedTexts.
struct TAdvancedTexts {
    QString VideoEncoder, Resolution, VideoBitRate, FrameRate;
    QString AudioEncoder, Channel, SampleRate, AudioBitRate;
    // The items of the four boxes a user may type into: a picked item is always accepted.
    QStringList ResolutionItems, FrameRateItems, VideoBitRateItems, AudioBitRateItems;
};

// The first box whose text cannot be used (abCount when all can); videoChecked false skips the
// video boxes (a format without video). message receives the text the user is shown.
TAdvancedBox FirstInvalidBox(const TAdvancedTexts& texts, bool videoChecked, QString* message);

// The boxes' texts into the output settings of format (which must have passed FirstInvalidBox).
// Without a video encoder the video fields keep what the format itself gives them.
void ReadAdvancedTexts(const TAdvancedTexts& texts, const TFormatInfo& format, TZorbinOutPutOptions& options);

// The messages of the four checks.
inline const QString kResolutionMessage = QStringLiteral(
    "Please input an appropriate resolution.(eg: 640x480.Both values must be multiples of 4 and range from "
    "80x80 to 1920x1280)");
inline const QString kFrameRateMessage = QStringLiteral(
    "Please input an appropriate Frame Rate.(eg: 12.The value must be range from 12 ps to 30 fps)");
inline const QString kVideoBitRateMessage =
    QStringLiteral("Please input an appropriate Video BitRate.eg: 512)");
inline const QString kAudioBitRateMessage =
    QStringLiteral("Please input an appropriate Audio BitRate.(eg: 128)");
