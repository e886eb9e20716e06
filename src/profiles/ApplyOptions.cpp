#include "profiles/ApplyOptions.h"

#include "profiles/TrackChoice.h"

void ApplyOptions(const TZorbinOutPutOptions& current, TFileOption& entry) {
    entry.FormatID = current.FormatID;
    entry.FileExt = current.FileExt;
    entry.IsPSP = current.FormatName == QLatin1String("PSP");
    entry.FormatName = current.FormatName;
    entry.VideoCodec = current.VideoCodec;
    entry.SizeLimit = current.SizeLimit;
    if (!current.DisableVideo) {
        if (current.Resolution != kKeepOriginal) {
            entry.Resolution = current.Resolution;
            entry.KeepOriginalResolution = false;
        } else {
            entry.Resolution = entry.SourceResolution;
            entry.KeepOriginalResolution = true;
        }
    }
    entry.FrameRate = current.FrameRate;
    if (current.VideoBitRate == -1) {
        entry.VideoBitRate = entry.SourceVideoBitRate;
        entry.KeepOriginalBitRate = true;
    } else {
        entry.VideoBitRate = current.VideoBitRate;
        entry.KeepOriginalBitRate = false;
    }
    entry.DisableVideo = current.DisableVideo;
    if (entry.DisableVideo) entry.Resolution = entry.SourceResolution;
    entry.AudioCodec = current.AudioCodec;
    entry.Channels = current.Channels;
    entry.SampleRate = current.SampleRate;
    entry.AudioBitRate = current.AudioBitRate;
    // Copying: whether the source's codec fits is decided per entry when its output is built.
    entry.CopyVideo = current.CopyVideo;
    entry.CopyAudio = current.CopyAudio;
    entry.VideoRateMode = current.VideoRateMode;
    entry.VideoQuality = current.VideoQuality;
    entry.TargetSizeMB = current.TargetSizeMB;
    entry.TwoPass = current.TwoPass;
    entry.AudioRateMode = current.AudioRateMode;
    entry.AudioQuality = current.AudioQuality;
    // A format's track choice applies when it has one; otherwise the entry keeps its own (a track
    // number or file of that file stays through a change of format).
    if (KeepsAllAudioTracks(current.AudioTracks)) entry.AudioTracks = QStringLiteral("all");
    if (current.SubtitleMode != 0) entry.SubtitleMode = current.SubtitleMode;
}
