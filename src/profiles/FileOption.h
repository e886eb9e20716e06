#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

#include "profiles/RateChoice.h"
#include "profiles/TRect.h"

// The media libraries' "no time" value (AV_NOPTS_VALUE), kept here so the records need no FFmpeg header.
inline constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

// Size of a list thumbnail.
inline constexpr int kThumbnailWidth = 60;
inline constexpr int kThumbnailHeight = 50;

inline const QString kKeepOriginal = QStringLiteral("Keep original");
// The encoder choice, in the windows and the catalogue, that copies a stream instead.
inline const QString kCopyEncoderChoice = QStringLiteral("Copy (no re-encoding)");

// Font of a text watermark: QFont carries name, size and style; the colour travels beside it.
struct TWaterMarkFont {
    QFont Font;
    QColor Color = Qt::white;
    bool operator==(const TWaterMarkFont&) const = default;
};

struct TWaterMark {
    int Kind = 0;                        // editor's choice: 1 picture, 2 text
    std::optional<TWaterMarkFont> Font;  // created on demand; every copy owns its own
    QString PictureFile;
    QString Text;
    // Rendered images of this run (derived, never saved): made again from the choices above
    // whenever an output is built.
    QString PictureImage;         // rendered picture watermark used for kind 1
    QString TextImage;            // rendered text watermark used for kind 2
    int PictureTransparency = 0;  // percent
    int TextTransparency = 0;
    // Source-video pixels: the output frame mapped linearly onto the source frame, so that a
    // change of output size never rescales what the user placed. ScaleRect derives output pixels.
    TRect Rect;
    TRect PicturePreviewRect;  // edit window preview coordinates
    TRect TextPreviewRect;
};

struct TZorbinInputOptions {
    QString FileName;
    QString InputFormat;
    int64_t StartTime = kNoTime;

    void ResetInput();
};

struct TZorbinOutPutOptions {
    int FormatID = -1;
    QString FileExt;
    QString FormatName;
    QString OutputFileName;
    bool IsAudioOnly = false;
    QString SourceResolution;  // the picture as stored, before any display rotation
    // Degrees clockwise the source's picture is turned for display (0, 90, 180, 270). Not kept in
    // saved lists: a reloaded entry shows the stored size.
    int SourceRotation = 0;
    QString Resolution;
    // A device's box (its format's default size). While Resolution equals it, the size is a limit
    // rather than an exact size; a size picked in the advanced settings differs and is exact.
    QString SizeLimit;
    QString Title;
    int WaterMarkKind = -1;  // 1 picture, 2 text, -1 none
    TWaterMark WaterMark;
    bool CropEnabled = false;
    TRect CropRect;
    TRect CropPreviewRect;
    int AspectIndex = 0;
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    bool FlipVertical = false;
    bool FlipHorizontal = false;
    int Deinterlace = -1;
    bool IsPSP = false;
    bool IsMerge = false;
    // Tracks, kept in the user's terms so that they apply to every file of a batch.
    // AudioTracks: empty for the source's default track, "all", or a comma list of track
    // numbers (1 = the first audio track) and language codes ("2,fra").
    // SubtitleMode: 0 none, 1 kept as soft subtitles, 2 burned into the picture.
    // SubtitleTrack: empty for the default (else first) track, or a number counting the
    // source's subtitle tracks and then the subtitle files beside it, or a language code.
    // SubtitleFile: a subtitle file the user picked; it wins over the tracks.
    // The counts are facts of the source, for the list's hint (-1 not known).
    QString AudioTracks;
    int SubtitleMode = 0;
    QString SubtitleTrack;
    QString SubtitleFile;
    int SourceAudioTracks = -1;
    int SourceSubtitleTracks = -1;
    QImage Thumbnail;  // value type: a copied record never shares pixels that the other one paints on
    QString AudioCodec;
    bool DisableAudio = false;
    int Channels = -1;
    int SampleRate = -1;
    int AudioBitRate = -1;  // kbit/s; -1 unset
    QString VideoCodec;
    bool DisableVideo = false;
    QString FrameRate;
    int VideoBitRate = -1;        // kbit/s; -1 unset
    int SourceVideoBitRate = -1;  // kbit/s of the source video stream
    QString SourceFrameRate;
    bool KeepOriginalBitRate = false;
    bool KeepOriginalResolution = false;
    int64_t ClipStart = kNoTime;
    int64_t Duration = kNoTime;
    // Stream copying: the picture or the sound goes to the output as the source has it, not
    // encoded. VideoCodec and AudioCodec keep the encoder used when copying is refused or
    // turned off again.
    bool CopyVideo = false;
    bool CopyAudio = false;
    // Rate control, kept in the user's terms (a quality on a 0-100 scale, a size in MB) so that it
    // applies to any encoder and any file; the defaults convert at the bit rates above, as before.
    int VideoRateMode = kRateByBitRate;
    int VideoQuality = kDefaultQuality;  // 0..100, used in quality mode
    int TargetSizeMB = 0;                // the whole output, MiB; used in target size mode
    bool TwoPass = false;                // two passes where the encoder can
    int AudioRateMode = kRateByBitRate;  // bit rate or quality
    int AudioQuality = kDefaultQuality;

    // Resets the named fields to their defaults; the watermark texts and rectangles, the crop
    // rectangles and WaterMark.Kind are left alone. With newThumbnail a fresh black thumbnail is made.
    void ResetOutput(bool newThumbnail);
};

// Per-file options of one list entry: which source it reads and what it becomes. A plain value:
// copying a record copies its thumbnail and watermark font, so copies never share them.
struct TFileOption : TZorbinInputOptions, TZorbinOutPutOptions {
    TZorbinInputOptions& Input() { return *this; }
    const TZorbinInputOptions& Input() const { return *this; }
    TZorbinOutPutOptions& Output() { return *this; }
    const TZorbinOutPutOptions& Output() const { return *this; }

    void Reset(bool newThumbnail);
};

// A 60 x 50 thumbnail filled black.
QImage NewThumbnail();

// Fits a picture of w x h into box, keeping the aspect ratio and centring it.
TRect FitRect(int w, int h, const TRect& box);

// Maps r linearly per axis from a fromW x fromH frame to a toW x toH frame (left and top rounded,
// then width and height, halves to even); r unchanged when either frame is empty.
TRect ScaleRect(const TRect& r, int fromW, int fromH, int toW, int toH);

// Parses "640x480"; false (and 0 x 0) when the text is not two positive decimal numbers around "x".
bool ParseResolution(const QString& text, int& width, int& height);
