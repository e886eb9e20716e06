#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

#include "profiles/RateChoice.h"

// Catalogue formats have IDs up to this value; user formats lie above it.
inline constexpr int kLastCatalogueID = 4000;
inline constexpr int kDefaultFormatID = 1001;
inline constexpr int kAudioGroupID = 2;
inline constexpr int kRecentGroupOrder = 5;
inline constexpr int kUserGroupOrder = 6;

// One output format profile.
struct TFormatInfo {
    int ID = 0;
    int GroupID = 0;
    bool Skip = false;
    int FormatType = 0;
    QString Format;  // output extension with its dot
    QString ICON;
    QImage IconImage;  // implicitly shared: a copy refers to the list entry's picture
    bool Enabled = false;
    QString Name;
    QString description;
    QString VideoEncoderList;
    QString ResolutionList;
    QString FrameRateList;
    QString VideoBitRateList;
    QString VideoEncoder;
    QString Resolution;
    int VideoBitrate = 0;  // kbit/s; -1 keeps the source's
    QString FrameRate;
    QString AudioEncoderlist;
    QString SampleRateList;
    QString ChannelList;
    QString AudioBitRateList;
    QString AudioEncoder;
    int SampleRate = 0;
    int Channel = 0;
    int AudioBitrate = 0;  // kbit/s
    int Interpolation = 0;
    int ResizeStyle = 0;
    int Norm = 0;
    // The default Resolution is a device's box: the output keeps the source's orientation and
    // aspect inside it and is never enlarged ("EncParam"/"SizeIsLimit", absent = false).
    bool SizeIsLimit = false;
    // Rate control, optional "EncParam" elements written only when they differ from these
    // defaults, so that a format converting by bit rate is stored as before.
    int VideoRateMode = kRateByBitRate;
    int VideoQuality = kDefaultQuality;
    int TargetSizeMB = 0;
    bool TwoPass = false;
    int AudioRateMode = kRateByBitRate;
    int AudioQuality = kDefaultQuality;
    // Track choices, optional "EncParam" elements written only when they differ from these
    // defaults (the default audio track, no subtitles).
    bool AllAudioTracks = false;
    int SubtitleMode = 0;  // 0 none, 1 kept as soft subtitles, 2 burned into the picture
    // The streams are copied, not encoded ("EncParam"/"VideoCopy" and "AudioCopy", written only
    // when true). VideoEncoder/AudioEncoder then keep the encoder used when a copy is refused, so
    // that versions which know no copying read the format as one that encodes.
    bool VideoCopy = false;
    bool AudioCopy = false;
};

using TFormatList = std::vector<TFormatInfo>;

// One group of the chooser.
struct TGroupFormat {
    int FormatType = 0;
    int order = 0;
    QString Name;
    bool IsEmpty = false;
    QImage IconImage;
};

using TGroupList = std::vector<TGroupFormat>;

// Splits a comma list: empty items between separators are dropped, the text after the last ","
// is always an item (even when empty).
QStringList SplitCommaList(const QString& list);
