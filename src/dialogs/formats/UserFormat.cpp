/*
 * Builds the record for a new user format from the current format and the current settings, and
 * picks the ID it is stored under. MakeUserFormat starts from a copy of the current format, so any
 * field it does not set keeps the current format's value. It takes the ID from NextUserFormatID
 * over the stored user formats.
 */
#include "dialogs/formats/UserFormat.h"

#include <algorithm>

#include "profiles/TrackChoice.h"

int NextUserFormatID(const TFormatList& userFormats) {
    if (userFormats.empty()) return kFirstUserFormatID;
    // Starting at 4001 keeps the result above it: stored IDs 10 and 20 still give 4002, and IDs
    // 4001 and 4005 give 4006.
    int highest = kFirstUserFormatID;
    for (const TFormatInfo& f : userFormats) highest = std::max(highest, f.ID);
    return highest + 1;
}

TFormatInfo MakeUserFormat(const TFormatInfo& current, const TZorbinOutPutOptions& options,
                           const QString& name, const QString& description, const TFormatList& userFormats) {
    TFormatInfo f = current;
    f.Name = name.trimmed();
    f.description = description.trimmed();
    f.GroupID = kUserGroupOrder;
    f.ID = NextUserFormatID(userFormats);
    f.FormatType = 2;
    f.VideoEncoder = options.VideoCodec;
    f.VideoBitrate = options.VideoBitRate;
    f.FrameRate = options.FrameRate;
    f.Resolution = options.Resolution;
    f.AudioEncoder = options.AudioCodec;
    f.SampleRate = options.SampleRate;
    f.Channel = options.Channels;
    f.AudioBitrate = options.AudioBitRate;
    f.VideoRateMode = options.VideoRateMode;
    f.VideoQuality = options.VideoQuality;
    f.TargetSizeMB = options.TargetSizeMB;
    f.TwoPass = options.TwoPass;
    f.AudioRateMode = options.AudioRateMode;
    f.AudioQuality = options.AudioQuality;
    // Only whether every audio track is kept is stored, not the track choice itself.
    f.AllAudioTracks = KeepsAllAudioTracks(options.AudioTracks);
    f.SubtitleMode = options.SubtitleMode;
    // The copy choice is kept beside the encoder that stands in when a copy is refused; without
    // one, the encoder element names the choice itself, as the catalogue's copying formats do.
    f.VideoCopy = options.CopyVideo && !options.DisableVideo;
    f.AudioCopy = options.CopyAudio;
    // A copy chosen with an empty encoder stores the copy choice as its encoder, so the choice is
    // not lost.
    if (f.VideoCopy && f.VideoEncoder.isEmpty()) f.VideoEncoder = kCopyEncoderChoice;
    if (f.AudioCopy && f.AudioEncoder.isEmpty()) f.AudioEncoder = kCopyEncoderChoice;
    return f;
}
