/*
 * Reads and writes FormatDefault.ini, which keeps the last output settings and a list of recently
 * used format IDs, and turns a format record into output options. Each public function opens the
 * file through FormatDefaultsFile, which parses the whole file when it is built. The readers take
 * the parsed values, or the caller's fallbacks when keys are missing. The writers set keys on that
 * same parsed copy and save it whole, so keys a call does not touch survive: Recent for
 * WriteFormatDefaults, and the settings for the recent-list calls.
 */
#include "profiles/FormatDefaults.h"

#include <QFile>
#include <QFileInfo>
// UTF-8 in, UTF-8 out: QString does the text conversion, SimpleIni needs none of its own.
// The packaged header keeps its template bodies behind SI_IMPLEMENTATION.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <string>

#include "base/IniFile.h"
#include "common/AppPaths.h"
#include "common/WholeFile.h"
#include "profiles/TrackChoice.h"

namespace {

// FormatDefault.ini, read whole and written back whole through a temporary file at every change.
class FormatDefaultsFile {
public:
    // The bytes are kept even when IniTextToParse refuses them, so Save can compare against them.
    // A refused or missing file leaves ini_ empty, and every getter then returns its fallback.
    explicit FormatDefaultsFile(const QString& path) : path_(path) {
        ini_.SetUnicode(true);
        ini_.SetSpaces(false);  // "key=value", as the other INI files of the program
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            onDisk_ = bytes;
            if (IniTextToParse(bytes)) ini_.LoadData(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
    }

    QString Text(const char* section, const char* key, const QString& fallback) const {
        const char* value = ini_.GetValue(section, key, nullptr);
        return value ? QString::fromUtf8(value) : fallback;
    }
    // GetLongValue gives the fallback for a missing key, and its long result is narrowed to int.
    int Integer(const char* section, const char* key, int fallback) const {
        return static_cast<int>(ini_.GetLongValue(section, key, fallback));
    }
    // Any stored number other than 0 reads as true; a missing key compares the fallback, passed as
    // 1 or 0.
    bool Boolean(const char* section, const char* key, bool fallback) const {
        return ini_.GetLongValue(section, key, fallback ? 1 : 0) != 0;
    }

    void SetText(const char* section, const char* key, const QString& value) {
        ini_.SetValue(section, key, value.toUtf8().constData());
    }
    void SetInteger(const char* section, const char* key, int value) {
        ini_.SetValue(section, key, std::to_string(value).c_str());
    }
    void SetBoolean(const char* section, const char* key, bool value) {
        SetInteger(section, key, value ? 1 : 0);
    }

    // When no file was read, onDisk_ is null, the comparison is not made, and the file is always
    // written.
    bool Save(QString* error) {
        std::string text;
        ini_.Save(text);
        // Each run saves the same choice again; a write (and its sync to disk) that changes
        // nothing is left out, as for the other INI files.
        if (!onDisk_.isNull() &&
            onDisk_ == QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())))
            return true;
        return SaveWholeFile(path_, QByteArray(text.data(), static_cast<qsizetype>(text.size())), error);
    }

private:
    QString path_;
    QByteArray onDisk_;  // the file's bytes as read; null when there was none
    CSimpleIniA ini_;
};

QString IdText(int id) { return QString::number(id); }

// Each item gets a trailing comma, for example {"5","3"} gives "5,3,". The readers split with
// SkipEmptyParts, so the final empty part disappears.
QString JoinRecent(const QStringList& items) {
    QString text;
    for (const QString& item : items) text += item + ",";
    return text;
}

// The first item of an encoder list that encodes (not the copy choice); empty when none.
QString FirstEncoder(const QString& list) {
    // Items are trimmed before the test and returned trimmed. For example, a list of the copy
    // choice then " h264 " returns "h264".
    for (const QString& item : SplitCommaList(list))
        if (item.trimmed() != kCopyEncoderChoice && !item.trimmed().isEmpty()) return item.trimmed();
    return QString();
}

}  // namespace

QString FormatDefaultsFilePath() { return AppPaths::Instance().UserFile(kFormatDefaultsFileName); }

void FormatInfoToOptions(int id, const TFormatInfo& info, TZorbinOutPutOptions& options) {
    options.FormatID = id;
    options.FileExt = info.Format;
    options.FormatName = info.Name;
    // A format counts as audio only when it is in the audio group, or when it names no video
    // encoder, no resolution and no frame rate. All video fields are then cleared and the bit rate
    // set to -1.
    const bool noVideo =
        info.GroupID == kAudioGroupID ||
        (info.VideoEncoder.isEmpty() && info.Resolution.isEmpty() && info.FrameRate.isEmpty());
    if (noVideo) {
        options.DisableVideo = true;
        options.VideoCodec.clear();
        options.Resolution.clear();
        options.SizeLimit.clear();
        options.FrameRate.clear();
        options.VideoBitRate = -1;
    } else {
        options.DisableVideo = false;
        options.VideoCodec = info.VideoEncoder;
        options.Resolution = info.Resolution;
        options.FrameRate = info.FrameRate;
        // SizeLimit repeats the resolution only when that resolution is a limit box; otherwise it
        // is empty.
        options.SizeLimit = info.SizeIsLimit ? info.Resolution : QString();
        options.VideoBitRate = info.VideoBitrate;
    }
    options.AudioCodec = info.AudioEncoder;
    options.SampleRate = info.SampleRate;
    options.Channels = info.Channel;
    options.AudioBitRate = info.AudioBitrate;
    // A format that copies: the encoder it names beside the choice (a user format), else the first
    // one of its list, is the one used when a copy is refused or turned off.
    options.CopyVideo = !noVideo && (info.VideoEncoder == kCopyEncoderChoice || info.VideoCopy);
    // Audio copy does not depend on noVideo, so an audio-only format can still copy its audio
    // stream.
    options.CopyAudio = info.AudioEncoder == kCopyEncoderChoice || info.AudioCopy;
    // Example: VideoEncoder is the copy choice and the list holds the copy choice, h264 and mpeg4.
    // CopyVideo is then true and VideoCodec becomes "h264"; with no other item in the list it
    // becomes empty.
    if (options.CopyVideo && info.VideoEncoder == kCopyEncoderChoice)
        options.VideoCodec = FirstEncoder(info.VideoEncoderList);
    if (options.CopyAudio && info.AudioEncoder == kCopyEncoderChoice)
        options.AudioCodec = FirstEncoder(info.AudioEncoderlist);
    // Rate control; a format without video has no video rate to choose.
    options.VideoRateMode = noVideo ? kRateByBitRate : info.VideoRateMode;
    options.VideoQuality = info.VideoQuality;
    options.TargetSizeMB = info.TargetSizeMB;
    options.TwoPass = info.TwoPass;
    options.AudioRateMode = info.AudioRateMode;
    options.AudioQuality = info.AudioQuality;
    // Only the all-tracks choice is recorded, as "all"; an empty text means the default track.
    options.AudioTracks = info.AllAudioTracks ? QStringLiteral("all") : QString();
    // A format without video always gets subtitle mode 0.
    options.SubtitleMode = noVideo ? 0 : info.SubtitleMode;
}

// Each field falls back to d's value when its key is missing. Ranges are enforced after reading,
// so a hand-edited value is pulled into range.
void ReadFormatDefaults(const QString& path, const TZorbinOutPutOptions& d, TZorbinOutPutOptions& current) {
    const FormatDefaultsFile ini(path);
    current.FormatID = ini.Integer("Format", "FormatID", d.FormatID);
    current.FileExt = ini.Text("Format", "FileExt", d.FileExt);
    current.FormatName = ini.Text("Format", "Name", d.FormatName);
    current.VideoCodec = ini.Text("Video", "Codec", d.VideoCodec);
    current.Resolution = ini.Text("Video", "Resolution", d.Resolution);
    current.FrameRate = ini.Text("Video", "FrameRate", d.FrameRate);
    current.VideoBitRate = ini.Integer("Video", "BitRate", d.VideoBitRate);
    current.DisableVideo = ini.Boolean("Video", "DisableVideo", d.DisableVideo);
    current.AudioCodec = ini.Text("Audio", "Codec", d.AudioCodec);
    current.Channels = ini.Integer("Audio", "Channels", d.Channels);
    current.SampleRate = ini.Integer("Audio", "SampleRate", d.SampleRate);
    current.AudioBitRate = ini.Integer("Audio", "BitRate", d.AudioBitRate);
    current.CopyVideo = ini.Boolean("Video", "Copy", d.CopyVideo);
    current.CopyAudio = ini.Boolean("Audio", "Copy", d.CopyAudio);
    // Rate control; files written before it have none of these keys.
    current.VideoRateMode = std::clamp(ini.Integer("Video", "RateControl", d.VideoRateMode), 0, 2);
    // Video RateControl is clamped to 0..2, so 7 becomes 2 and -3 becomes 0; both qualities are
    // clamped to kMinQuality..kMaxQuality.
    current.VideoQuality =
        std::clamp(ini.Integer("Video", "Quality", d.VideoQuality), kMinQuality, kMaxQuality);
    // A negative TargetSize becomes 0.
    current.TargetSizeMB = std::max(0, ini.Integer("Video", "TargetSize", d.TargetSizeMB));
    current.TwoPass = ini.Boolean("Video", "TwoPass", d.TwoPass);
    // Audio has only two modes: any value other than kRateByQuality, even an out-of-range one,
    // reads as kRateByBitRate.
    current.AudioRateMode = ini.Integer("Audio", "RateControl", d.AudioRateMode) == kRateByQuality
                                ? kRateByQuality
                                : kRateByBitRate;
    current.AudioQuality =
        std::clamp(ini.Integer("Audio", "Quality", d.AudioQuality), kMinQuality, kMaxQuality);
    // Track choices; files written before them have no [Tracks] part.
    const bool allAudio = KeepsAllAudioTracks(
        ini.Text("Tracks", "Audio", KeepsAllAudioTracks(d.AudioTracks) ? "All" : "Default"));
    // The default's choice is turned into the same "All"/"Default" text the writer uses. A missing
    // key therefore keeps d's choice once KeepsAllAudioTracks parses it back.
    current.AudioTracks = allAudio ? QStringLiteral("all") : QString();
    current.SubtitleMode =
        SubtitleModeFromText(ini.Text("Tracks", "Subtitles", SubtitleModeText(d.SubtitleMode)));
}

// Sets every key that ReadFormatDefaults reads, under the same sections and names. A later read
// gives back current, with out-of-range values clamped as the reader does.
bool WriteFormatDefaults(const QString& path, const TZorbinOutPutOptions& current, QString* error) {
    FormatDefaultsFile ini(path);
    ini.SetInteger("Format", "FormatID", current.FormatID);
    ini.SetText("Format", "FileExt", current.FileExt);
    ini.SetText("Format", "Name", current.FormatName);
    ini.SetText("Video", "Codec", current.VideoCodec);
    ini.SetText("Video", "Resolution", current.Resolution);
    ini.SetText("Video", "FrameRate", current.FrameRate);
    ini.SetInteger("Video", "BitRate", current.VideoBitRate);
    ini.SetBoolean("Video", "DisableVideo", current.DisableVideo);
    ini.SetText("Audio", "Codec", current.AudioCodec);
    ini.SetInteger("Audio", "Channels", current.Channels);
    ini.SetInteger("Audio", "SampleRate", current.SampleRate);
    ini.SetInteger("Audio", "BitRate", current.AudioBitRate);
    ini.SetBoolean("Video", "Copy", current.CopyVideo);
    ini.SetBoolean("Audio", "Copy", current.CopyAudio);
    // Rate modes and qualities are stored as raw numbers; only the reader limits them.
    ini.SetInteger("Video", "RateControl", current.VideoRateMode);
    ini.SetInteger("Video", "Quality", current.VideoQuality);
    ini.SetInteger("Video", "TargetSize", current.TargetSizeMB);
    ini.SetBoolean("Video", "TwoPass", current.TwoPass);
    ini.SetInteger("Audio", "RateControl", current.AudioRateMode);
    ini.SetInteger("Audio", "Quality", current.AudioQuality);
    ini.SetText("Tracks", "Audio", KeepsAllAudioTracks(current.AudioTracks) ? "All" : "Default");
    ini.SetText("Tracks", "Subtitles", SubtitleModeText(current.SubtitleMode));
    return ini.Save(error);
}

QStringList ReadRecentFormats(const QString& path) {
    const FormatDefaultsFile ini(path);
    // A missing key gives an empty text and so an empty list.
    return ini.Text("Format", "Recent", QString()).split(',', Qt::SkipEmptyParts);
}

bool PushRecentFormat(const QString& path, int id, QString* error) {
    FormatDefaultsFile ini(path);
    QStringList items = ini.Text("Format", "Recent", QString()).split(',', Qt::SkipEmptyParts);
    // Removes only the first occurrence, so the ID moves to the front instead of appearing twice.
    items.removeOne(IdText(id));
    while (items.size() >= kMaxRecentFormats) items.removeLast();
    items.prepend(IdText(id));
    ini.SetText("Format", "Recent", JoinRecent(items));
    return ini.Save(error);
}

bool DropRecentFormat(const QString& path, int id, QString* error) {
    FormatDefaultsFile ini(path);
    QStringList items = ini.Text("Format", "Recent", QString()).split(',', Qt::SkipEmptyParts);
    // An ID not in the list still rewrites the key with the same items; Save then skips the write
    // when the bytes match.
    items.removeOne(IdText(id));
    ini.SetText("Format", "Recent", JoinRecent(items));
    return ini.Save(error);
}
