#include "profiles/ApplyOptions.h"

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
}
