/*
 * Runs the command-line converter. It parses the command and options, sets up paths, settings, log
 * and media libraries, and loads the format catalogue. formats and info only read. convert gives
 * the options to a TCliConvert, which probes each file into a file list, applies overrides, edits
 * and track choices, and drives a TConversionRun through the Qt event loop while a
 * TProgressPrinter shows the rows. watch looks at a folder repeatedly and runs one convert per new
 * file. A signal handler writes to a pipe that the event loop reads and sets a flag that loops
 * outside it check; the batch record follows every task, so convert --resume can rebuild the batch
 * from its stored arguments.
 */
#include "cli/ZorbinCli.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

#include "base/HalvLog.h"
#include "base/NumberLocale.h"
#include "base/ProgramGlobals.h"
#include "base/ProgramSettings.h"
#include "base/ProgramVersion.h"
#include "base/media/MediaLibraries.h"
#include "cli/ProgressPrinter.h"
#include "common/AppPaths.h"
#include "engine/core/EngineError.h"
#include "jobs/BatchRecord.h"
#include "jobs/CodecMap.h"
#include "jobs/ConversionRun.h"
#include "jobs/FolderWatch.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/QualityTable.h"
#include "jobs/SubtitleText.h"
#include "jobs/filelist/EntryProbe.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/decoder/MediaDescription.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "profiles/ValueLimits.h"

namespace {

// ---- small helpers ----

void Print(const QString& text) { std::fprintf(stdout, "%s\n", qUtf8Printable(text)); }
// Errors go to standard error with the program's name in front, apart from the lists and progress
// on standard output.
void PrintError(const QString& text) { std::fprintf(stderr, "zorbin-cli: %s\n", qUtf8Printable(text)); }

// Ctrl+C reaches the event loop through this pipe; the handler itself only writes one byte and
// sets the flag that the steps before the event loop (probing the files) look at.
int gSignalPipe[2] = {-1, -1};
// Set only by the signal handler; a volatile sig_atomic_t is what a handler may write and the main
// code may read without a lock.
volatile std::sig_atomic_t gInterrupted = 0;
// Does only what a signal handler may: sets the flag and writes one byte. It is installed only
// after the pipe has been made, so the write end is open whenever it runs; the result of the write
// is not checked.
extern "C" void OnInterrupt(int) {
    gInterrupted = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// A data file of the home folder when it has one, else the program's own.
QString DataFileOf(const QString& home, const QString& programDir, const QString& name) {
    // The home folder's own copy wins, then the program folder's copy; when neither holds the
    // file, the program folder's path is returned anyway, so the later load looks there.
    const QString own = FindPathNoCase(home, name);
    if (!own.isEmpty()) return own;
    const QString shipped = FindPathNoCase(programDir, name);
    return shipped.isEmpty() ? programDir + name : shipped;
}

// The catalogue and the groups come from the program folder when the home folder has none of its
// own; the user's files live in the home folder. Nothing here shows a picture, so the icons stay
// unloaded.
TProfileState MakeProfiles(const QString& programDir) {
    // The home folder is the executable folder as AppPaths holds it, which --home has already
    // replaced by the time this runs.
    const QString home = AppPaths::Instance().ExeDir();
    TProfileFiles files;
    files.Catalogue = DataFileOf(home, programDir, kCatalogueFileName);
    files.Groups = DataFileOf(home, programDir, kGroupFileName);
    return TProfileState(files, false);
}

// Start-up as the desktop program does it. A catalogue that cannot be read whole or is empty
// stops the command; faults of the other files are told and logged.
bool LoadCatalogue(TProfileState& profiles) {
    TProfileLoadFaults faults;
    profiles.LoadProfiles(nullptr, &faults);
    // Catalogue and user-format faults are shown and logged; a groups fault is only logged.
    for (const QString* fault : {&faults.Catalogue, &faults.UserFormats})
        if (!fault->isEmpty()) PrintError(*fault);
    for (const QString* fault : {&faults.Catalogue, &faults.UserFormats, &faults.Groups})
        if (!fault->isEmpty()) LogError(*fault);
    // Only the catalogue decides success: a failing user-format or groups file still lets the
    // command go on.
    bool ok = faults.Catalogue.isEmpty();
    if (profiles.Catalogue.empty()) {
        PrintError(QStringLiteral("The format catalogue is empty: ") + profiles.CataloguePath());
        ok = false;
    }
    return ok;
}

// Groups are matched by their order number; an ID with no group shows as its number, for example
// "7".
QString GroupName(const TProfileState& profiles, int groupId) {
    for (const TGroupFormat& g : profiles.Groups)
        if (g.order == groupId) return g.Name;
    return QString::number(groupId);
}

// Finds a format by ID or by name (letter case ignored).
bool FindFormatByText(const TProfileState& profiles, const QString& text, TFormatInfo& out) {
    bool isNumber = false;
    // A text that reads as a whole number is only ever looked up as an ID, so a format whose name
    // is all digits cannot be found by name.
    const int id = text.toInt(&isNumber);
    if (isNumber) return profiles.FindFormat(id, out);
    // The catalogue is searched before the user's formats, so when both have a format of the same
    // name, the catalogue's is taken.
    for (const TFormatList* list : {&profiles.Catalogue, &profiles.UserFormats})
        for (const TFormatInfo& f : *list)
            if (f.Name.compare(text.trimmed(), Qt::CaseInsensitive) == 0) {
                out = f;
                return true;
            }
    return false;
}

// Seconds ("12.5") or a time ("00:01:02.5") as microseconds.
bool ParseTime(const QString& text, int64_t& us) {
    // The last argument makes libavutil read the text as a duration, not a date; success is a zero
    // return, and negative durations are refused.
    return av_parse_time(&us, text.toUtf8().constData(), 1) == 0 && us >= 0;
}

bool ParseInt(const QString& text, int& value, int lo, int hi) {
    bool ok = false;
    // value is written even when the text fails or is out of range; the bounds are inclusive, so "
    // 64 " passes for 0 to 64.
    value = text.trimmed().toInt(&ok);
    return ok && value >= lo && value <= hi;
}

// How a format chooses its sizes, for the format list: "video quality 62 (good), audio 128 kbit/s".
QString RateControlText(const TFormatInfo& f) {
    QString video;
    // Formats of the audio group get no video part, even when they name a video encoder.
    const bool hasVideo = !f.VideoEncoder.isEmpty() && f.GroupID != kAudioGroupID;
    if (hasVideo) {
        if (f.VideoCopy || f.VideoEncoder == kCopyEncoderChoice)
            video = QStringLiteral("video copied");
        else if (f.VideoRateMode == kRateByQuality)
            video =
                QStringLiteral("video quality %1 (%2)").arg(f.VideoQuality).arg(QualityWord(f.VideoQuality));
        else if (f.VideoRateMode == kRateByTargetSize)
            video = QStringLiteral("video to fill %1 MB").arg(f.TargetSizeMB);
        else if (f.VideoBitrate < 0)
            video = QStringLiteral("video at the source's bit rate");
        else
            video = QStringLiteral("video %1 kbit/s").arg(f.VideoBitrate);
        // Two-pass is noted for every video mode except copying: 2000 kbit/s two-pass video with
        // 128 kbit/s audio reads "video 2000 kbit/s two-pass, audio 128 kbit/s".
        if (f.TwoPass && !video.endsWith(QLatin1String("copied"))) video += QStringLiteral(" two-pass");
        video += QStringLiteral(", ");
    }
    // Audio has three cases: copied, by quality, or otherwise by bit rate.
    const QString audio =
        f.AudioCopy || f.AudioEncoder == kCopyEncoderChoice ? QStringLiteral("audio copied")
        : f.AudioRateMode == kRateByQuality
            ? QStringLiteral("audio quality %1 (%2)").arg(f.AudioQuality).arg(QualityWord(f.AudioQuality))
            : QStringLiteral("audio %1 kbit/s").arg(f.AudioBitrate);
    return video + audio;
}

// The rate-control choices of the command line on the current options; false with a message on a
// bad value or a contradiction.
bool ApplyRateOverrides(const QCommandLineParser& p, TZorbinOutPutOptions& c) {
    int value = 0;
    // Contradictions are checked before any value: quality with target size here, then quality
    // with a video bit rate.
    if (p.isSet("quality") && p.isSet("target-size")) {
        PrintError(QStringLiteral("Give either --quality or --target-size, not both."));
        return false;
    }
    if (p.isSet("quality")) {
        if (!ParseInt(p.value("quality"), value, kMinQuality, kMaxQuality)) {
            PrintError("Invalid quality (0 to 100): " + p.value("quality"));
            return false;
        }
        if (p.isSet("vbitrate")) {
            PrintError(QStringLiteral("Give either --quality or --vbitrate, not both."));
            return false;
        }
        // The video mode changes only when the format has video, but the quality is stored either
        // way. Audio takes the same quality unless --abitrate is given: --quality 70 alone sets
        // both to 70, while --quality 70 --abitrate 192 leaves audio by bit rate.
        if (!c.DisableVideo) c.VideoRateMode = kRateByQuality;
        c.VideoQuality = value;
        if (!p.isSet("abitrate")) {
            c.AudioRateMode = kRateByQuality;
            c.AudioQuality = value;
        }
    } else if (p.isSet("vbitrate")) {
        c.VideoRateMode = kRateByBitRate;
    }
    if (p.isSet("abitrate")) c.AudioRateMode = kRateByBitRate;
    // A target size is applied last, so together with --vbitrate it replaces the bit-rate mode
    // just set; it needs video, which --vcodec may have turned on.
    if (p.isSet("target-size")) {
        if (!ParseInt(p.value("target-size"), value, 1, 1000000)) {
            PrintError("Invalid target size (whole MB): " + p.value("target-size"));
            return false;
        }
        if (c.DisableVideo) {
            PrintError(QStringLiteral("A target size needs a format with video."));
            return false;
        }
        c.VideoRateMode = kRateByTargetSize;
        c.TargetSizeMB = value;
    }
    if (p.isSet("two-pass")) c.TwoPass = true;
    return true;
}

// ---- commands ----

int ListFormats(const TProfileState& profiles, const QCommandLineParser& parser) {
    // The first positional argument is the command itself. Every word must match at least one of
    // name, extension, group name or description.
    const QStringList words = parser.positionalArguments().mid(1);
    const QString group = parser.value("group");
    int shown = 0;
    for (const TFormatList* list : {&profiles.Catalogue, &profiles.UserFormats})
        for (const TFormatInfo& f : *list) {
            const QString groupName = GroupName(profiles, f.GroupID);
            // --group matches part of the group's name, ignoring letter case, or exactly its
            // number as text.
            if (!group.isEmpty() && !groupName.contains(group, Qt::CaseInsensitive) &&
                group != QString::number(f.GroupID))
                continue;
            bool match = true;
            for (const QString& w : words)
                match = match && (f.Name.contains(w, Qt::CaseInsensitive) ||
                                  f.Format.contains(w, Qt::CaseInsensitive) ||
                                  groupName.contains(w, Qt::CaseInsensitive) ||
                                  f.description.contains(w, Qt::CaseInsensitive));
            if (!match) continue;
            Print(QString::asprintf("%-6d %-18s %-36s %-6s %s", f.ID, qUtf8Printable(groupName),
                                    qUtf8Printable(f.Name), qUtf8Printable(f.Format),
                                    qUtf8Printable(RateControlText(f))));
            ++shown;
        }
    // An empty result counts as failure, so a script can tell that a search found nothing.
    if (shown == 0) {
        PrintError(QStringLiteral("No format matches."));
        return kCliFailed;
    }
    return kCliOk;
}

// A negative duration reads as unknown; 62500000 microseconds prints as the run's duration text
// followed by "(62.500 s)".
QString DurationSeconds(int64_t us) {
    if (us < 0) return QStringLiteral("unknown");
    return QString::asprintf("%s (%.3f s)", qUtf8Printable(TConversionRun::DurationText(us)), us / 1e6);
}

// Every file is tried; one that cannot be opened, through an exception or a false return, marks
// the whole command failed but does not stop the rest.
int ShowInfo(const QStringList& files, TFFDecoder& decoder) {
    int result = kCliOk;
    for (const QString& file : files) {
        Print(file);
        bool opened = false;
        try {
            opened = decoder.LoadFile(file.toStdString());
        } catch (const std::exception& e) {
            PrintError(file + ": " + e.what());
            result = kCliFailed;
            continue;
        }
        if (!opened) {
            PrintError(file + ": " + QString::fromStdString(decoder.LastError()));
            result = kCliFailed;
            continue;
        }
        TFileStreamInfo info;
        decoder.GetFileStreamInfo(info);
        // The container is shown as the demuxer's short name with its long name in brackets, and
        // left blank when the decoder has no format context.
        const AVFormatContext* context = decoder.FormatContext();
        const QString container =
            context && context->iformat
                ? QString("%1 (%2)").arg(context->iformat->name,
                                         context->iformat->long_name ? context->iformat->long_name : "")
                : QString();
        Print("  Container: " + container);
        Print("  Duration:  " + DurationSeconds(info.Duration));
        Print("  Bit rate:  " +
              (info.BitRate > 0 ? QString("%1 kbit/s").arg(info.BitRate / 1000) : QString("unknown")));
        Print("  Size:      " + QString("%1 bytes").arg(decoder.FileSize()));
        // Pointers into info avoid copying the tags; each tag is printed only when not empty, its
        // name padded to nine characters so the values line up.
        const std::pair<const char*, const std::string*> tags[] = {
            {"Title", &info.Title},     {"Author", &info.Author}, {"Copyright", &info.Copyright},
            {"Comment", &info.Comment}, {"Album", &info.Album},   {"Genre", &info.Genre}};
        for (const auto& [name, value] : tags)
            if (!value->empty()) Print(QString("  %1: %2").arg(name, -9).arg(QString::fromStdString(*value)));
        if (info.Year > 0) Print(QString("  Year:      %1").arg(info.Year));
        if (info.Track > 0) Print(QString("  Track:     %1").arg(info.Track));
        // The description may use CRLF or LF line ends; empty lines are dropped and each line is
        // indented under the file.
        for (const QString& line : QString::fromStdString(DescribeMedia(decoder))
                                       .split(QRegularExpression("\r\n|\n"), Qt::SkipEmptyParts))
            Print("  " + line.trimmed());
        // The decoder's file is closed first; the track lines and chapter count come from a
        // separate look at the file by its path.
        decoder.CloseFile();
        const TSourceStreams tracks = DescribeSourceStreams(file);
        for (const QString& line : TrackLines(tracks)) Print("  " + line);
        if (tracks.Chapters > 0) Print(QString("  Chapters:  %1").arg(tracks.Chapters));
    }
    return result;
}

// "copy" as a codec: the stream goes out as the source has it.
bool IsCopyCodec(const QString& name) {
    // Surrounding spaces and letter case are ignored, so " COPY " counts.
    return name.trimmed().compare(QLatin1String("copy"), Qt::CaseInsensitive) == 0;
}

// The advanced-settings overrides on the current options; false with a message on a bad value.
bool ApplyOverrides(const QCommandLineParser& p, TZorbinOutPutOptions& c) {
    int value = 0;
    // Copying video also turns video on, so an audio-only format given --vcodec copy carries the
    // source's video.
    if (p.isSet("vcodec") && IsCopyCodec(p.value("vcodec"))) {
        c.CopyVideo = true;
        c.DisableVideo = false;
    } else if (p.isSet("vcodec")) {
        int target = 0, norm = 0;
        c.CopyVideo = false;
        // A name is unknown when MapVideoCodec maps it to an empty string; the two numbers it
        // fills are not used here, and the name is stored as typed.
        if (MapVideoCodec(p.value("vcodec").toStdString(), target, norm).empty()) {
            PrintError("Unknown video codec: " + p.value("vcodec"));
            return false;
        }
        c.VideoCodec = p.value("vcodec");
        c.DisableVideo = false;
    }
    if (p.isSet("size")) {
        // Checked now: an impossible size would only fail in the filter graph, mid-run.
        const QString size = p.value("size").compare(kKeepOriginal, Qt::CaseInsensitive) == 0
                                 ? kKeepOriginal
                                 : p.value("size").trimmed().toLower();
        const QString fault = CheckPictureSize(size);
        if (!fault.isEmpty()) {
            PrintError("Invalid picture size: " + fault);
            return false;
        }
        int w = 0, h = 0;
        // A size that parses is written back as WIDTHxHEIGHT from its numbers; one that does not,
        // such as the keep constant, is stored as it stands.
        c.Resolution = ParseResolution(size, w, h) ? QString("%1x%2").arg(w).arg(h) : size;
        c.SizeLimit.clear();  // a size asked for is exact, also a device's own
    }
    if (p.isSet("fps")) {
        const QString rate = p.value("fps").compare(kKeepOriginal, Qt::CaseInsensitive) == 0
                                 ? kKeepOriginal
                                 : p.value("fps").trimmed();
        // The lowest sound rate depends on each source's own: checked again once they are probed.
        const QString fault = CheckFrameRate(rate, 0);
        if (!fault.isEmpty()) {
            PrintError("Invalid frame rate: " + fault);
            return false;
        }
        c.FrameRate = rate;
    }
    if (p.isSet("vbitrate")) {
        if (!ParseInt(p.value("vbitrate"), value, 1, 1000000)) {
            PrintError("Invalid video bit rate (kbit/s): " + p.value("vbitrate"));
            return false;
        }
        c.VideoBitRate = value;
    }
    // Unlike video, copying audio leaves the other audio options as they are.
    if (p.isSet("acodec") && IsCopyCodec(p.value("acodec"))) {
        c.CopyAudio = true;
    } else if (p.isSet("acodec")) {
        c.CopyAudio = false;
        if (MapAudioCodec(p.value("acodec").toStdString()).empty()) {
            PrintError("Unknown audio codec: " + p.value("acodec"));
            return false;
        }
        c.AudioCodec = p.value("acodec");
    }
    // The ranges are inclusive: 1 to 8 channels, 1000 to 384000 Hz, and 1 to 100000 kbit/s of
    // audio.
    if (p.isSet("channels")) {
        if (!ParseInt(p.value("channels"), value, 1, 8)) {
            PrintError("Invalid channel count: " + p.value("channels"));
            return false;
        }
        c.Channels = value;
    }
    if (p.isSet("rate")) {
        if (!ParseInt(p.value("rate"), value, 1000, 384000)) {
            PrintError("Invalid sample rate (Hz): " + p.value("rate"));
            return false;
        }
        c.SampleRate = value;
    }
    if (p.isSet("abitrate")) {
        if (!ParseInt(p.value("abitrate"), value, 1, 100000)) {
            PrintError("Invalid audio bit rate (kbit/s): " + p.value("abitrate"));
            return false;
        }
        c.AudioBitRate = value;
    }
    return true;
}

// The edits of the edit window that need no drawing, and the trim, on one entry.
struct TEntryEdits {
    bool Crop = false;
    TRect CropRect;
    int Brightness = 0, Contrast = 0, Saturation = 0;
    bool HFlip = false, VFlip = false, Deinterlace = false;
    // kNoTime marks a start or length not given; both are in microseconds, as ParseTime gives
    // them.
    int64_t Start = kNoTime;
    int64_t Length = kNoTime;
};

bool ParseEdits(const QCommandLineParser& p, TEntryEdits& e) {
    if (p.isSet("crop")) {
        const QStringList parts = p.value("crop").split(',');
        int v[4] = {0, 0, 0, 0};
        bool ok = parts.size() == 4;
        // Left and top may be 0, width and height must be at least 1, and all are at most 100000;
        // "10,20,640,360" becomes the rectangle from 10,20 to 650,380, stored by its right and
        // bottom edges.
        for (int i = 0; ok && i < 4; ++i) ok = ParseInt(parts[i], v[i], i < 2 ? 0 : 1, 100000);
        if (!ok) {
            PrintError("Invalid crop (LEFT,TOP,WIDTH,HEIGHT): " + p.value("crop"));
            return false;
        }
        e.Crop = true;
        e.CropRect = TRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
    }
    const std::pair<const char*, int*> effects[] = {
        {"brightness", &e.Brightness}, {"contrast", &e.Contrast}, {"saturation", &e.Saturation}};
    for (const auto& [name, target] : effects)
        if (p.isSet(name) && !ParseInt(p.value(name), *target, -100, 100)) {
            PrintError(QString("Invalid %1 (-100 to 100): %2").arg(name, p.value(name)));
            return false;
        }
    e.HFlip = p.isSet("hflip");
    e.VFlip = p.isSet("vflip");
    e.Deinterlace = p.isSet("deinterlace");
    if (p.isSet("start") && !ParseTime(p.value("start"), e.Start)) {
        PrintError("Invalid start time: " + p.value("start"));
        return false;
    }
    // A zero length is refused; a zero start is not.
    if (p.isSet("length") && (!ParseTime(p.value("length"), e.Length) || e.Length <= 0)) {
        PrintError("Invalid length: " + p.value("length"));
        return false;
    }
    return true;
}

// Returns false when the entry cannot take the edits (crop outside the picture, start past the end).
bool ApplyEdits(const TEntryEdits& edits, TFileOption& entry, QString& reason) {
    if (edits.Crop) {
        int w = 0, h = 0;
        // Only the right and bottom edges need checking, because parsing already kept left and top
        // at 0 or more: on a 1920x1080 source the crop 10,20,1920,360 ends at 1930 and is refused.
        // A source size that does not parse refuses any crop.
        if (!ParseResolution(entry.SourceResolution, w, h) || edits.CropRect.Right > w ||
            edits.CropRect.Bottom > h) {
            reason = QStringLiteral("the crop rectangle does not lie inside the picture (%1)")
                         .arg(entry.SourceResolution);
            return false;
        }
        entry.CropEnabled = true;
        entry.CropRect = edits.CropRect;
    }
    // The effects and flips are set on every entry, so an entry gets 0 or off for whatever the
    // command line did not give.
    entry.Brightness = edits.Brightness;
    entry.Contrast = edits.Contrast;
    entry.Saturation = edits.Saturation;
    entry.FlipHorizontal = edits.HFlip;
    entry.FlipVertical = edits.VFlip;
    // Deinterlace is stored as 1 for on and -1 for off.
    entry.Deinterlace = edits.Deinterlace ? 1 : -1;
    if (edits.Start != kNoTime || edits.Length != kNoTime) {
        // Worked numbers: a 120 s file with --start 30 gets 90 s; adding --length 20 gives 20 s,
        // while --length 200 stays at 90 s. With an unknown duration (0 or less) the start is not
        // checked, and the length is --length as given, or kNoTime when only a start was given.
        const int64_t start = edits.Start == kNoTime ? 0 : edits.Start;
        if (entry.Duration > 0 && start >= entry.Duration) {
            reason = QStringLiteral("the start lies past the end of the file");
            return false;
        }
        int64_t length = entry.Duration > 0 ? entry.Duration - start : edits.Length;
        if (edits.Length != kNoTime && (length == kNoTime || edits.Length < length)) length = edits.Length;
        // A trimmed file converts like a segment: the start goes to the input, the length to the output.
        entry.ClipStart = start;
        entry.StartTime = start;
        entry.Duration = length;
    }
    return true;
}

// The track choices of the command line, applied to every file.
struct TTrackArgs {
    // What the command line chose; the rest stays as the format has it.
    bool AudioSet = false;
    bool SubtitlesSet = false;
    // "default" is stored here as an empty text.
    QString AudioTracks;
    // Holds the word's position in ParseTracks' list of modes.
    int SubtitleMode = smNone;
    QString SubtitleTrack;
    QString SubtitleFile;
};

bool ParseTracks(const QCommandLineParser& p, TTrackArgs& t) {
    QString reason;
    if (p.isSet("audio-tracks")) {
        if (!CheckAudioTracksText(p.value("audio-tracks"), &reason)) {
            PrintError("Invalid audio tracks: " + reason);
            return false;
        }
        t.AudioTracks = p.value("audio-tracks").trimmed();
        if (t.AudioTracks.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) t.AudioTracks.clear();
    }
    if (p.isSet("subtitles")) {
        const QString mode = p.value("subtitles").trimmed().toLower();
        const QStringList modes{QStringLiteral("none"), QStringLiteral("keep"), QStringLiteral("burn")};
        // The mode is the word's position in this list (0 none, 1 keep, 2 burn); an unknown word
        // gives -1 and is refused.
        t.SubtitleMode = static_cast<int>(modes.indexOf(mode));
        if (t.SubtitleMode < 0) {
            PrintError("Invalid subtitles (none, keep or burn): " + p.value("subtitles"));
            return false;
        }
    }
    if (p.isSet("subtitle-track")) {
        t.SubtitleTrack = p.value("subtitle-track").trimmed();
        // A subtitle track is a single item: no comma, passing the same check as an audio track
        // item, and not "all".
        if (t.SubtitleTrack.contains(QLatin1Char(',')) || !CheckAudioTracksText(t.SubtitleTrack, &reason) ||
            t.SubtitleTrack.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) {
            PrintError("Invalid subtitle track (a number or a language code): " + p.value("subtitle-track"));
            return false;
        }
        if (t.SubtitleTrack.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0)
            t.SubtitleTrack.clear();
    }
    if (p.isSet("subtitle-file")) {
        // The path is made absolute now because the tasks run later; a problem with the file stops
        // the command unless --skip-broken-subtitles lets each task go on without it.
        t.SubtitleFile = QFileInfo(p.value("subtitle-file")).absoluteFilePath();
        const QString problem = SubtitleFileProblem(t.SubtitleFile);
        // Allowed to go without it, each task says so on its own.
        if (!problem.isEmpty() && !p.isSet("skip-broken-subtitles")) {
            PrintError(problem);
            return false;
        }
    }
    // A track or a file alone means: keep them.
    if (!p.isSet("subtitles") && (p.isSet("subtitle-track") || p.isSet("subtitle-file")))
        t.SubtitleMode = smKeep;
    // The Set flags record which choices the command line made, so ApplyTracks leaves the format's
    // own choices alone otherwise.
    t.AudioSet = p.isSet("audio-tracks");
    t.SubtitlesSet = p.isSet("subtitles") || p.isSet("subtitle-track") || p.isSet("subtitle-file");
    return true;
}

void ApplyTracks(const TTrackArgs& t, TFileOption& entry) {
    // The three subtitle fields are replaced together whenever any subtitle option was given.
    if (t.AudioSet) entry.AudioTracks = t.AudioTracks;
    if (!t.SubtitlesSet) return;
    entry.SubtitleMode = t.SubtitleMode;
    entry.SubtitleTrack = t.SubtitleTrack;
    entry.SubtitleFile = t.SubtitleFile;
}

// A rate under one picture a second only for a source that is slower still.
bool RateSuitsSource(const QString& file, const TFileOption& entry) {
    // The lowest allowed rate depends on the source's own frame rate, which is known only after
    // probing.
    const QString fault = CheckFrameRate(entry.FrameRate, LowestFrameRate(entry.SourceFrameRate.toDouble()));
    if (fault.isEmpty()) return true;
    PrintError(file + ": Invalid frame rate: " + fault);
    return false;
}

// Converts one batch: Run turns the options, edits and files into a checked file list, then
// Convert runs that list through a TConversionRun inside the event loop. One object serves one
// batch; watch makes a new one for each file.
class TCliConvert {
public:
    TCliConvert(TProfileState& profiles, const QCommandLineParser& parser, const QString& programDir,
                TBatchRecord& record)
        : profiles_(profiles), p_(parser), programDir_(programDir), list_(profiles), record_(record) {}

    // Continues the batch the record holds: its finished tasks whose outputs are still whole are
    // left out, every other task is converted again.
    void SetResuming(const TBatchRecord& earlier) {
        resuming_ = true;
        earlier_ = earlier.Tasks;
    }

    int Run(const QStringList& files) {
        // These are the profile's shared current options: --format reloads them from the format
        // before the overrides, so repeated runs on the same profiles start from the format again.
        TZorbinOutPutOptions& current = profiles_.CurrentOptions;
        if (p_.isSet("format")) {
            TFormatInfo format;
            if (!FindFormatByText(profiles_, p_.value("format"), format)) {
                PrintError("Unknown format: " + p_.value("format") + " (see \"zorbin-cli formats\")");
                return kCliUsage;
            }
            profiles_.FormatToOptions(format.ID, current);
            profiles_.CurrentFormat = format;
        } else if (current.FormatID < 0 || profiles_.CurrentFormat.ID == 0) {
            PrintError(QStringLiteral("No format chosen: give --format ID or NAME."));
            return kCliUsage;
        }
        // ApplyOverrides goes first because --vcodec may turn video on, and the rate overrides
        // check whether the format has video.
        if (!ApplyOverrides(p_, current) || !ApplyRateOverrides(p_, current)) return kCliUsage;
        TEntryEdits edits;
        if (!ParseEdits(p_, edits)) return kCliUsage;
        TTrackArgs tracks;
        if (!ParseTracks(p_, tracks)) return kCliUsage;
        // Whether soft subtitles fit depends on the output extension and video, so it is checked
        // once for the whole batch.
        if (tracks.SubtitleMode == smKeep) {
            const QString refusal = SubtitleKeepRefusal(current.FileExt, current.DisableVideo);
            if (!refusal.isEmpty()) {
                PrintError("Subtitles cannot be kept: " + refusal + ".");
                return kCliUsage;
            }
        }
        // What the desktop program would remember for this choice.
        QString error;
        // A failure to save these is reported but does not stop the conversion.
        if (!profiles_.SaveFormatDefaults(&error) || !profiles_.AddRecentFormat(current.FormatID, &error)) {
            LogError(error);
            PrintError(error);
        }

        // The folder given by --output is made absolute; otherwise the OutputPath setting is used.
        // Both get a trailing slash.
        const QString outputDir = WithTrailingSlash(
            p_.isSet("output") ? QDir(p_.value("output")).absolutePath() : ProgramSettings->OutputPath());
        if (!QDir().mkpath(outputDir)) {
            PrintError("Cannot create the output folder " + outputDir);
            return kCliFailed;
        }
        list_.SetOutputPath(outputDir);
        // What an interrupted earlier run left (hidden partial outputs, work folders) goes first.
        const QString cleaned = TOutputLeftovers::Report(
            TOutputLeftovers(TOutputLeftovers::RecordFileIn(AppPaths::Instance().UserDataDir()))
                .Clean({outputDir}));
        if (!cleaned.isEmpty()) {
            Print(cleaned);
            LogInfo(cleaned);
        }

        bool rejected = false;
        for (const QString& file : files) {
            // Probing runs before the event loop, so an interrupt is noticed only through the
            // flag, checked once per file.
            if (gInterrupted) {
                Print(QStringLiteral("Conversion stopped."));
                return kCliStopped;
            }
            QString description, reason;
            // A file the probe rejects is reported and skipped; the others go on, but the command
            // ends as failed.
            const QModelIndex index =
                AddFileEntry(list_, probe_.Decoder(), QFileInfo(file).absoluteFilePath(), &description,
                             &reason, QImage(), TThumbnail::Skip);
            if (!index.isValid()) {
                PrintError(file + ": cannot be converted: " +
                           (reason.isEmpty() ? QStringLiteral("unknown reason") : reason));
                rejected = true;
                continue;
            }
            LogInfo("Success to Load File " + list_.Entry(index).FileName + "\r\n" + description);
            // A frame rate that does not suit one source ends the whole command as a usage error,
            // not just that file.
            if (p_.isSet("fps") && !RateSuitsSource(file, list_.Entry(index))) return kCliUsage;
            ApplyTracks(tracks, list_.Entry(index));
            // An entry that cannot take the edits stays in the list but unchecked, so it is not
            // converted.
            if (!ApplyEdits(edits, list_.Entry(index), reason)) {
                PrintError(file + ": " + reason);
                list_.SetChecked(index, false);
                rejected = true;
            }
        }
        // When resuming leaves nothing to do, the batch has already been reported and the command
        // ends with success.
        if (resuming_ && !LeaveOutFinished()) return kCliOk;
        if (p_.isSet("merge")) {
            list_.ClearSelection();
            int usable = 0;
            // Every checked entry is selected, and the merge group is made from that selection.
            for (int row = 0; row < list_.rowCount(); ++row)
                if (list_.IsChecked(list_.index(row, 0))) {
                    list_.Select(list_.index(row, 0));
                    ++usable;
                }
            if (usable < 2) {
                PrintError(QStringLiteral("Only choose two or more files can you start to merge."));
                return kCliFailed;
            }
            list_.MakeMergeGroup(outputDir);
        }
        if (gInterrupted) {
            Print(QStringLiteral("Conversion stopped."));
            return kCliStopped;
        }
        if (!list_.AnyChecked()) {
            PrintError(QStringLiteral("Nothing to convert."));
            return kCliFailed;
        }
        const int result = Convert();
        // A batch that converted well still fails the command when any file was rejected earlier.
        return result == kCliOk && rejected ? kCliFailed : result;
    }

private:
    // Unchecks the entries whose task finished (or failed) before and whose output is still
    // there; false when no task is left.
    bool LeaveOutFinished() {
        // rows and sources are parallel and in list order; PlanResume's LeaveOut is read by the
        // same index.
        QStringList sources;
        std::vector<QModelIndex> rows;
        for (int row = 0; row < list_.rowCount(); ++row) {
            const QModelIndex index = list_.index(row, 0);
            if (!list_.IsChecked(index)) continue;
            sources << list_.Entry(index).FileName;
            rows.push_back(index);
        }
        const TResumePlan plan = PlanResume(earlier_, sources);
        for (const QString& source : plan.Redone)
            Print(
                QStringLiteral("The output of %1 is missing or changed; it is converted again.").arg(source));
        int left = 0;
        const bool merge = p_.isSet("merge");
        for (size_t i = 0; i < rows.size(); ++i) {
            // A merge keeps all its entries checked, because it is one task; the count below
            // decides whether it runs.
            if (plan.LeaveOut[i] && !merge) list_.SetChecked(rows[i], false);
            left += !plan.LeaveOut[i];
        }
        // A merge is one task: once it has had its turn, nothing of it is left.
        if (merge && plan.Finished + plan.Failed > 0) left = 0;
        // The earlier run's finished tasks go to the recorder, which carries them into the new
        // record.
        carried_ = plan.Carried;
        Print(QStringLiteral("Continuing the interrupted batch: %1 task(s) finished before, %2 failed before "
                             "(not converted again), %3 to convert.")
                  .arg(plan.Finished)
                  .arg(plan.Failed)
                  .arg(left));
        LogInfo(QStringLiteral("Resume: %1 finished, %2 failed, %3 to convert")
                    .arg(plan.Finished)
                    .arg(plan.Failed)
                    .arg(left));
        // With nothing left, the record is removed so a further --resume finds no batch, and the
        // failed or completed result text is printed according to whether any earlier task failed.
        if (left == 0) {
            record_.Remove();
            Print(plan.Failed > 0 ? kResultFailed : kResultCompleted);
            return false;
        }
        return true;
    }

    int Convert() {
        // Starts from the program's settings; the command-line switches then override single
        // values.
        TBuilderSettings settings = TBuilderSettings::FromProgram();
        settings.ExeDir = WithTrailingSlash(programDir_);  // the preset files ship with the program
        // --always-encode is applied after --copy-when-possible, so it wins when both are given.
        if (p_.isSet("overwrite")) settings.OverWrite = true;
        if (p_.isSet("copy-when-possible")) settings.Plan.CopyWhenPossible = true;
        if (p_.isSet("always-encode")) settings.Plan.CopyWhenPossible = false;
        // --not-larger turns on both flags, for every rate mode and for quality mode.
        if (p_.isSet("not-larger")) settings.Plan.NotLarger = settings.Plan.NotLargerInQualityMode = true;
        if (p_.isSet("skip-broken-subtitles")) settings.Plan.SkipBrokenSubtitles = true;
        int threads = ProgramSettings->ThreadCount();
        // --jobs accepts 0 to 64; without it, the ThreadCount setting is used.
        if (p_.isSet("jobs") && !ParseInt(p_.value("jobs"), threads, 0, 64)) {
            PrintError("Invalid number of simultaneous tasks: " + p_.value("jobs"));
            return kCliUsage;
        }
        // The encoder, run, recorder and printer are locals captured by reference in the callbacks
        // below; they live until Convert returns, which is after the event loop has ended.
        TFFEncoder encoder;
        TConversionRun run(encoder, settings, threads);
        TBatchRecorder recorder(record_, carried_);
        run.SetFolderRecord(TOutputLeftovers::RecordFileIn(AppPaths::Instance().UserDataDir()));
        // Live redrawing only when standard output is a terminal; redirected output gets plain
        // lines.
        TProgressPrinter printer(stdout, isatty(STDOUT_FILENO) == 1);
        run.OnTaskProgress = [&](int row, const TProgressInfo& info) { printer.Progress(row, info); };
        // The caption is set first, so a redraw set off by the state shows the new name.
        run.OnRowChanged = [&](int row) {
            printer.Caption(row, run.Rows()[row].Caption);
            printer.State(row, run.Rows()[row].State);
        };
        // The reason goes on the task's "Failed" line; a failure of no known task is told apart.
        std::map<int, QString> reasons;
        run.OnTaskFailed = [&](int row, const QString& message) {
            // A negative row is a failure tied to no task; it is printed as a message and not
            // recorded.
            if (row < 0) {
                printer.Message(QStringLiteral("task: ") + message);
                return;
            }
            reasons[row] = message;
            printer.Reason(row, message);
            recorder.TaskFailed(run, row, message);
        };
        run.OnTaskWarning = [&](int, const QString& message) {
            printer.Message(QStringLiteral("warning: ") + message);
        };
        // Ends the event loop when the last task is done.
        run.OnBatchFinished = [&](int) { QCoreApplication::exit(0); };
        // Each task's state goes to the batch record as it changes, for a later --resume.
        run.OnRowStarted = [&](int row) { recorder.RowStarted(row); };
        run.OnTaskEnded = [&](int taskIndex, bool finished) { recorder.TaskEnded(run, taskIndex, finished); };

        TRunList nodes = RunListFrom(list_);
        int started = 0;
        try {
            // Start returns how many tasks run at a time; an exception from it ends the command
            // before the record is told anything.
            started = run.Start(nodes);
        } catch (const std::exception& e) {
            PrintError(e.what());
            return kCliFailed;
        }
        // The record learns of the batch once it has started; the rows are then shown in the run's
        // row order.
        recorder.Started(run);
        std::vector<QString> captions, states;
        for (const TOutputRow& row : run.Rows()) {
            captions.push_back(row.Caption);
            states.push_back(row.State);
        }
        printer.SetRows(captions, states);
        // When the run has a schedule hint, it replaces the plain count of tasks at a time.
        if (started > 0)
            printer.Message(
                run.ScheduleHint().isEmpty()
                    ? QString("%1 task(s), %2 at a time").arg(encoder.TasksCount()).arg(started)
                    : QString("%1 task(s), %2").arg(encoder.TasksCount()).arg(run.ScheduleHint()));

        bool stopped = false;
        // The read end of the pipe wakes the event loop on a signal; the byte is read so the
        // notifier does not fire again for it, and only the first signal stops the run.
        QSocketNotifier interrupt(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(&interrupt, &QSocketNotifier::activated, [&] {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &byte, 1);
            if (stopped) return;
            stopped = true;
            printer.Message(
                QStringLiteral("Stopping: the running tasks keep what they wrote as incomplete outputs..."));
            run.Quit();
            QCoreApplication::exit(0);
        });
        // Qt ignores exit() while no event loop runs, so a batch already finished when Start
        // returned would leave exec waiting; the check avoids entering it then.
        if (!run.BatchFinished()) QCoreApplication::exec();
        printer.Finish();
        // A stopped batch skips BatchEnded, leaving the record as the tasks left it for --resume.
        if (stopped) {
            for (const QString& note : run.QuitNotes()) Print(note);
            Print(QStringLiteral("Conversion stopped."));
            Print(QStringLiteral("\"zorbin-cli convert --resume\" continues it."));
            return kCliStopped;
        }
        recorder.BatchEnded();
        // Without any task the counters were never set up; the rows tell what failed.
        if (started > 0) Print(run.CountersText());
        Print(run.ResultText());
        // Notes of rows that did not fail go to standard output; failed rows go to standard error
        // with their recorded reason, or "failed" when none came.
        for (const TOutputRow& row : run.Rows())
            if (row.State != kStateFailed && !row.Note.isEmpty()) Print(row.Caption + ": " + row.Note);
        for (int row = 0; row < static_cast<int>(run.Rows().size()); ++row)
            if (run.Rows()[row].State == kStateFailed)
                PrintError(run.Rows()[row].Caption + ": " +
                           (reasons.count(row) ? reasons[row] : QStringLiteral("failed")));
        // The exit code follows the result text: only the completed text counts as success.
        return run.ResultText() == kResultCompleted ? kCliOk : kCliFailed;
    }

    TProfileState& profiles_;
    const QCommandLineParser& p_;
    QString programDir_;
    TFileListModel list_;
    TFFEncoder probe_;  // its decoder probes the inputs, as the main window's does, without thumbnails
    TBatchRecord& record_;
    bool resuming_ = false;
    std::vector<TBatchRecord::TTask> earlier_;  // the tasks of the batch being continued
    std::vector<TBatchRecord::TTask> carried_;  // its finished tasks, left out of this run
};

// The options of a convert command as a later --resume gives them again: files and folders
// absolute, the home folder left out (the resuming command names it).
QStringList ResumableArguments(const QCommandLineParser& parser, const QStringList& files) {
    // Files are made absolute so a resume started from another folder finds them: "convert a.mp4
    // --format 5 --output out" run in /w gives convert, /w/a.mp4, --format, 5, --output, /w/out.
    QStringList args{QStringLiteral("convert")};
    for (const QString& file : files) args << QFileInfo(file).absoluteFilePath();
    static const QStringList kFlags = {"overwrite", "hflip", "vflip", "deinterlace", "merge"};
    QStringList seen;
    // Each option is written once, with its value as the parser gives it; the switches listed in
    // kFlags are written without a value.
    for (const QString& name : parser.optionNames()) {
        if (name == "home" || name == "resume" || seen.contains(name)) continue;
        seen << name;
        if (kFlags.contains(name)) {
            args << "--" + name;
            continue;
        }
        const QString value = parser.value(name);
        args << "--" + name << (name == "output" ? QDir(value).absolutePath() : value);
    }
    return args;
}

// Used twice, for the real command line and to read back a stored batch's arguments on --resume,
// so both are parsed alike.
void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        "Zorbin command-line converter.\n\n"
        "Commands:\n"
        "  formats [WORD...] [--group NAME]   list the output formats (ID, group, name, extension)\n"
        "  info FILE...                       describe media files\n"
        "  convert FILE... --format ID|NAME   convert files (one task each, or one with --merge)\n"
        "  convert --resume                   continue the last batch that was cut short\n"
        "  watch FOLDER --format ID|NAME --output DIR\n"
        "                                     convert each media file that lands in FOLDER, once "
        "complete, until Ctrl+C");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "formats, info, convert or watch");
    parser.addPositionalArgument("args", "words or files", "[args...]");
    parser.addOptions({
        {"home",
         "Folder for Zorbin.ini, FormatDefault.ini, UserFormat.dat and the Log folder "
         "(default: the program's folder).",
         "dir"},
        {"group", "formats: only this group (name or number).", "name"},
        {"format", "convert: output format, by ID or name.", "id|name"},
        {"output", "convert: output folder (default: the OutputPath setting).", "dir"},
        {"overwrite", "convert: replace existing output files instead of numbering new names."},
        {"jobs",
         "convert: tasks run at the same time, 0 = chosen from the processors and the kind of work "
         "(default: the ThreadCount setting).",
         "n"},
        {"start", "convert: start in each file (seconds or HH:MM:SS.mmm).", "time"},
        {"length", "convert: length to convert (seconds or HH:MM:SS.mmm).", "time"},
        {"vcodec",
         "convert: video codec (as in the format's list, e.g. h.264), or copy to keep the source's video as "
         "it is.",
         "name"},
        {"size", "convert: picture size WIDTHxHEIGHT or \"Keep original\".", "size"},
        {"fps", "convert: frame rate or \"Keep original\".", "rate"},
        {"vbitrate", "convert: video bit rate in kbit/s.", "kbps"},
        {"acodec", "convert: audio codec (e.g. aac, mp3), or copy to keep the source's audio as it is.",
         "name"},
        {"channels", "convert: audio channels.", "n"},
        {"rate", "convert: audio sample rate in Hz.", "hz"},
        {"abitrate", "convert: audio bit rate in kbit/s.", "kbps"},
        {"crop", "convert: crop rectangle in source pixels.", "l,t,w,h"},
        {"brightness", "convert: brightness -100 to 100.", "n"},
        {"contrast", "convert: contrast -100 to 100.", "n"},
        {"saturation", "convert: saturation -100 to 100.", "n"},
        {"hflip", "convert: mirror the picture."},
        {"vflip", "convert: turn the picture upside down."},
        {"deinterlace", "convert: deinterlace the picture."},
        {"merge", "convert: join all inputs into one output."},
        {"quality",
         "convert: encode at a quality from 0 (smallest file) to 100 (best picture) instead of a bit "
         "rate; 62 is good.",
         "n"},
        {"target-size", "convert: make each output about this size, in MB (1 MB = 1024 KB).", "mb"},
        {"two-pass", "convert: encode twice where the codec can, for a more even picture at a bit rate."},
        {"not-larger",
         "convert: never make the picture's or the sound's bit rate higher than the source's (always "
         "on in quality mode unless turned off in Options)."},
        {"resume",
         "convert: continue the last batch of this home folder that was cut short (a crash, a kill, "
         "Ctrl+C): finished outputs are checked and kept, the other tasks start again. No files needed."},
        {"copy-when-possible",
         "convert: copy a video or audio stream that already fits the format instead of re-encoding it "
         "(the default, unless turned off in the Options window). With --quality, only at 90 or more or when "
         "the stream uses no more bits than that quality would."},
        {"always-encode", "convert: re-encode every stream, even one that already fits the format."},
        {"audio-tracks",
         "convert: audio tracks to keep: default (the file's default track), all, or a list of track numbers "
         "and languages such as 1,3 or eng,fra.",
         "list"},
        {"subtitles",
         "convert: none (default), keep (soft subtitles, in MKV, MP4, MOV or WebM) or burn (drawn into the "
         "picture, text as well as DVD or Blu-ray picture subtitles).",
         "mode"},
        {"subtitle-track",
         "convert: the subtitle track by number (the file's tracks, then subtitle files beside it) or by "
         "language (default: the file's default track, else a subtitle file named like the video).",
         "n|lang"},
        {"subtitle-file", "convert: a subtitle file (.srt, .ass, .ssa, .vtt) to keep or burn in.", "path"},
        {"skip-broken-subtitles",
         "convert: when a subtitle file is damaged or not text, convert without subtitles instead of failing "
         "the task (also a choice in the Options window)."},
    });
}

// File names given on the command line whose bytes are not text in the system's encoding (a
// Latin-1 name on a UTF-8 system) cannot pass through Qt's strings unchanged. Each is reached
// through a link with a readable name in a private folder that lives as long as the command; the
// source itself is only read, through the link, like any other.
class TRawNameLinks {
public:
    // The file names to work on, in order: the given ones, or their links.
    QStringList Resolve(int argc, char** argv, const QStringList& files) {
        // Each raw argument is decoded and encoded again; only one that does not come back byte
        // for byte needs a link. It is matched to the file list by its decoded name, and when a
        // name appears twice the first copy has already been replaced, so indexOf finds the next
        // one.
        QStringList resolved = files;
        for (int i = 1; i < argc; ++i) {
            const QByteArray raw(argv[i]);
            const QString name = QFile::decodeName(raw);
            if (QFile::encodeName(name) == raw) continue;
            const int at = resolved.indexOf(name);
            if (at < 0) continue;
            const QString link = LinkTo(raw);
            if (link.isEmpty()) continue;  // reported missing later, as the name cannot be reached
            LogInfo("The file name " + name + " is not valid UTF-8 text; it is read through " + link);
            resolved[at] = link;
        }
        return resolved;
    }

private:
    QString LinkTo(const QByteArray& raw) {
        // The private folder is made for the first name that needs it and lives as long as this
        // object.
        if (!folder_) {
            // The process number in the name tells a later start whether it may remove the folder.
            folder_ = std::make_unique<QTemporaryDir>(
                TOutputLeftovers::WorkFolderTemplate(QDir::tempPath(), "zorbin-cli-names-"));
            if (!folder_->isValid()) return {};
        }
        // realpath allocates the absolute target path, which is freed right after it is copied; a
        // name that cannot be resolved gets no link.
        char* real = ::realpath(raw.constData(), nullptr);
        if (!real) return {};
        const QByteArray target(real);
        std::free(real);
        const QByteArray base = target.mid(target.lastIndexOf('/') + 1);
        // Each link gets its own numbered subfolder, so two sources with the same base name do not
        // clash: the first goes in 1, the next in 2.
        const QString sub = folder_->filePath(QString::number(++count_));
        if (!QDir().mkpath(sub)) return {};
        const QString link = sub + "/" + QString::fromUtf8(base);  // invalid bytes become U+FFFD
        // The link points at the raw target bytes, so the source is reached unchanged while only
        // the link's own name is readable.
        if (::symlink(target.constData(), QFile::encodeName(link).constData()) != 0) return {};
        return link;
    }

    std::unique_ptr<QTemporaryDir> folder_;
    int count_ = 0;
};

// Converts every media file that lands in the folder, once it is complete, until Ctrl+C.
int WatchFolder(TProfileState& profiles, const QCommandLineParser& parser, const QString& programDir,
                const QStringList& files, TBatchRecord& record) {
    // watch takes exactly one argument, and it must be a folder.
    if (files.size() != 1 || !QFileInfo(files.first()).isDir()) {
        PrintError(QStringLiteral("watch takes one folder."));
        return kCliUsage;
    }
    if (!parser.isSet("format") || !parser.isSet("output")) {
        PrintError(QStringLiteral("watch needs --format ID|NAME and --output DIR."));
        return kCliUsage;
    }
    const QString folder = QFileInfo(files.first()).absoluteFilePath();
    const QString output = QDir(parser.value("output")).absolutePath();
    if (QDir(folder) == QDir(output)) {
        PrintError(QStringLiteral("The output folder must not be the watched folder."));
        return kCliUsage;
    }
    if (!QDir().mkpath(output)) {
        PrintError("Cannot create the output folder " + output);
        return kCliFailed;
    }
    TFolderWatch watch(folder, output);
    QString error;
    // The ledger is loaded before watching starts; a ledger that cannot be read ends the command.
    if (!watch.LoadLedger(&error)) {
        PrintError(error);
        return kCliFailed;
    }
    Print(QStringLiteral("Watching %1; the outputs go to %2. Ctrl+C stops.").arg(folder, output));
    // The folder is looked at once a second, and the wait is taken in 50 ms steps so an interrupt
    // is noticed within about 50 ms.
    constexpr int kLookMs = 1000;
    while (!gInterrupted) {
        for (const QString& file : watch.Look()) {
            if (gInterrupted) break;
            Print(QStringLiteral("New file: ") + file);
            // The record holds the arguments for this one file, so a --resume converts just that
            // file.
            record.Arguments = ResumableArguments(parser, {file});
            TCliConvert convert(profiles, parser, programDir, record);
            const int result = convert.Run({file});
            if (result == kCliStopped) break;  // not done: taken again at the next start
            // The outcome goes to the ledger; a ledger that cannot be saved is reported and
            // logged, but watching goes on.
            if (!watch.Done(file, result == kCliOk, &error)) {
                PrintError(error);
                LogError(error);
            }
        }
        for (int waited = 0; waited < kLookMs && !gInterrupted; waited += 50) QThread::msleep(50);
    }
    Print(QStringLiteral("Watching stopped."));
    // Stopping by signal is the normal end of watching, so the exit code is success.
    return kCliOk;
}

}  // namespace

// The locale is fixed right after the application object is made; the paths and --home are settled
// before the globals read the settings, the globals come before the media libraries and the
// catalogue, and the interrupt pipe is made before the signal handlers.
int RunZorbinCli(int argc, char** argv) {
    // Nothing here draws (the probe makes no thumbnails), so no GUI application and no platform
    // plugin are started.
    QCoreApplication app(argc, argv);
    KeepNumbersInCLocale();
    QCoreApplication::setApplicationName("zorbin-cli");
    QCoreApplication::setApplicationVersion(FullVersionText());

    QCommandLineParser parser;
    AddOptions(parser);
    // process() exits on its own for --help, --version and command-line errors.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) {
        // With no command, the help text goes to standard error and the exit is a usage error.
        std::fprintf(stderr, "%s", qUtf8Printable(parser.helpText()));
        return kCliUsage;
    }
    const QString command = args.first();
    TRawNameLinks rawNames;
    // Raw names are linked before the command is checked, the same way for every command.
    const QStringList files = rawNames.Resolve(argc, argv, args.mid(1));
    if (command != "formats" && command != "info" && command != "convert" && command != "watch") {
        PrintError("Unknown command \"" + command + "\" (formats, info, convert or watch).");
        return kCliUsage;
    }
    const bool resume = command == "convert" && parser.isSet("resume");
    // --resume takes its files from the stored batch, so files given with it are refused.
    if (resume && !files.isEmpty()) {
        PrintError(QStringLiteral("--resume continues the last batch: give no files with it."));
        return kCliUsage;
    }
    // Only formats may run without files; a resume brings its own.
    if (command != "formats" && files.isEmpty() && !resume) {
        PrintError("No file given.");
        return kCliUsage;
    }

    const QString programDir = WithTrailingSlash(QCoreApplication::applicationDirPath());
    AppPaths& paths = AppPaths::Instance();
    if (parser.isSet("home")) {
        const QString home = parser.value("home");
        // The home folder is created first, because the settings, log and data are placed in it.
        if (!QDir().mkpath(home)) {
            PrintError("Cannot create the home folder " + home);
            return kCliFailed;
        }
        paths.SetExeDir(home);
        // The home folder is the whole of the run's own world: the default output folder goes
        // beside the settings in it, not into the user's documents.
        paths.SetDocumentsDir(QString());
    }

    // Listing formats and describing files change nothing of the user's.
    const bool readOnly = command != "convert" && command != "watch";
    // The globals live until this function returns, so on every return below the settings and the
    // log are closed in order.
    TProgramGlobals globals(
        paths, readOnly ? TProgramGlobals::TSettingsUse::ReadOnly : TProgramGlobals::TSettingsUse::Complete);
    // From here on, a failed settings save is printed as an error; one that happened while loading
    // is handed over now.
    ProgramSettings->SaveFailures().SetReport(PrintError);
    LogInfo("zorbin-cli " + FullVersionText() + ": " + QCoreApplication::arguments().mid(1).join(' '));

    QString error;
    // Every command works on files: no capture devices.
    if (!LoadFileMediaLibraries(programDir + "LibAV", &error)) {
        PrintError(error);
        LogError(error);
        return kCliFailed;
    }
    TProfileState profiles = MakeProfiles(programDir);
    // info can go on without a catalogue; every other command needs one.
    if (!LoadCatalogue(profiles) && command != "info") return kCliFailed;

    if (command == "formats") return ListFormats(profiles, parser);
    if (command == "info") {
        TFFDecoder decoder;
        return ShowInfo(files, decoder);
    }

    // Only convert and watch need the pipe, and it is made before any handler that writes to it is
    // installed.
    if (::pipe(gSignalPipe) != 0) {
        PrintError(QStringLiteral("Cannot set up the interrupt handler."));
        return kCliFailed;
    }
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // the terminal was closed: finish the outputs as for Ctrl+C
    // The batch record file lives in the user data folder.
    TBatchRecord record(TBatchRecord::FileIn(paths.UserDataDir()));
    int result = kCliOk;
    if (command == "watch") {
        result = WatchFolder(profiles, parser, programDir, files, record);
    } else if (resume) {
        // The batch is set up again as it was started, from its own arguments.
        TBatchRecord earlier(record.Path());
        // A batch is continued only when its record loads, it has interrupted tasks, and it was
        // started by convert.
        if (!earlier.Load() || earlier.Interrupted() == 0 || earlier.Arguments.value(0) != "convert") {
            Print(QStringLiteral("No interrupted batch to continue."));
            LogInfo(QStringLiteral("zorbin-cli ends with 0: no interrupted batch"));
            return kCliOk;
        }
        QCommandLineParser again;
        AddOptions(again);
        // The stored arguments are parsed with the program name in front, as a real command line
        // has it; parse reports errors instead of exiting.
        if (!again.parse(QStringList{QCoreApplication::arguments().value(0)} + earlier.Arguments)) {
            PrintError(QStringLiteral("The interrupted batch cannot be read: ") + again.errorText());
            return kCliFailed;
        }
        // The new record keeps the same arguments, so a batch cut short again can be resumed
        // again.
        record.Arguments = earlier.Arguments;
        TCliConvert convert(profiles, again, programDir, record);
        convert.SetResuming(earlier);
        // The files come from the stored arguments, after the command word.
        result = convert.Run(again.positionalArguments().mid(1));
    } else {
        record.Arguments = ResumableArguments(parser, files);
        TCliConvert convert(profiles, parser, programDir, record);
        result = convert.Run(files);
    }
    // The exit code of a convert, resume or watch that got this far is logged here.
    LogInfo(QString("zorbin-cli ends with %1").arg(result));
    return result;
}
