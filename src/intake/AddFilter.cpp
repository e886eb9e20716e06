/*
 * Keeps the intake's video and audio extension lists and derives from them the name tests, the add
 * dialogs' start folder and the add-files dialog filter. The filter is rendered from a table of
 * descriptions and patterns: the first three entries take their patterns from the extension lists,
 * and the rest are listed by hand. BothCases writes every pattern in lower and upper case.
 */
#include "intake/AddFilter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

// One line of the filter table; Description is a Latin-1 literal that is shown as written.
struct TFilterEntry {
    const char* Description;
    QStringList Patterns;  // "*.ext" as listed; empty for the lists built from the extensions
};

// Keeps the order of the extensions and prefixes each with a star, so ".MKV" becomes "*.MKV".
QStringList Patterns(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& ext : extensions) patterns << QLatin1Char('*') + ext;
    return patterns;
}

// Each pattern once in lower and once in upper case, in the order first met.
QString BothCases(const QStringList& patterns) {
    // The seen set covers the whole entry, so a repeated extension is written once. For example
    // {"*.MKV"} gives "*.mkv *.MKV", and {"*.m4a", "*.m4a"} gives "*.m4a *.M4A". A mixed-case
    // pattern survives only as its lower and upper forms.
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : patterns) {
        for (const QString& variant : {p.toLower(), p.toUpper()}) {
            if (seen.contains(variant)) continue;
            seen.insert(variant);
            out << variant;
        }
    }
    return out.join(QLatin1Char(' '));
}

}  // namespace

// The function-local static is built on the first call and lives to program exit, so the returned
// reference stays valid.
const QStringList& VideoExtensions() {
    static const QStringList list = {".3GP", ".3G2",  ".ASF",  ".WMB", ".AVI",  ".AVM",   ".AVS", ".DAT",
                                     ".FLV", ".MKV",  ".MOV",  ".MP4", ".MPEG", ".MPG",   ".NSV", ".OGM",
                                     ".RM",  ".RMVB", ".TP",   ".TS",  ".VOB",  ".WMV",   ".F4V", ".DV",
                                     ".M4V", ".AAX",  ".M2TS", ".MTS", ".MJPG", ".MJPEG", ".MOD", ".MPV",
                                     ".NUT", ".DPG",  ".H264", ".WEBM"};
    return list;
}

// ".mp4" is here as well as in the video list, so a name like "a.mp4" passes both
// HasVideoExtension and HasAudioExtension.
const QStringList& AudioExtensions() {
    static const QStringList list = {".m4a", ".m4b", ".m4p", ".aa",  ".mp3", ".m4a", ".mp2",  ".mp4",
                                     ".wma", ".aac", ".ac3", ".mka", ".ogg", ".aif", ".aiff", ".ra",
                                     ".ram", ".wav", ".ape", ".cue", ".au",  ".flac"};
    return list;
}

namespace {

bool HasExtensionOf(const QString& fileName, const QStringList& extensions) {
    // Only the text from the last dot counts: "clip.final.MKV" gives ".MKV", "README" has no dot
    // and fails, and a name ending in a dot gives "." and matches nothing.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString ext = fileName.mid(dot);
    // A linear scan of the list; the comparison ignores case, so ".mkv" matches ".MKV".
    for (const QString& known : extensions)
        if (ext.compare(known, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

bool HasVideoExtension(const QString& fileName) { return HasExtensionOf(fileName, VideoExtensions()); }

bool HasAudioExtension(const QString& fileName) { return HasExtensionOf(fileName, AudioExtensions()); }

QString AddStartFolder(const QString& remembered, const QStringList& fallbacks) {
    // Never the program's own folder: that is where a dialog without a start folder opens, and
    // its data files match the filter.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
    // Fallbacks are tried in the order given; an empty entry, such as a location the system could
    // not name, is skipped.
    for (const QString& folder : fallbacks)
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
    return QString();
}

QStringList UserMediaFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::MoviesLocation), QDir::homePath()};
}

QString AddFilesDialogFilter() {
    const QStringList video = Patterns(VideoExtensions());
    const QStringList audio = Patterns(AudioExtensions());
    // A description already holds its own "(*.ext)" text, so the rendered line shows the patterns
    // twice, for example "MKV File(*.mkv) (*.mkv *.MKV)".
    const TFilterEntry entries[] = {
        {"All Support Format", video + audio},
        {"All Support Video Format", video},
        {"All Support Audio Format", audio},
        {"AVI Video File(*.avi)", {"*.AVI"}},
        {"MPEG4 File(*.mp4)", {"*.MP4"}},
        {"MPEG File(*.mpg; *.mpeg)", {"*.MPG", "*.MPEG"}},
        {"3GP File(*.3gp; *.3g2)", {"*.3GP", "*.3G2"}},
        {"MOD File(*.mod)", {"*.MOD"}},
        {"TOD File(*.tod)", {"*.TOD"}},
        {"Real Media File(*.rm; *.rmvb)", {"*.RM", "*.RMVB"}},
        {"Video CD File(*.dat)", {"*.DAT"}},
        {"Quick Time File(*.mov; *.qt)", {"*.MOV", "*.QT"}},
        {"Flash Video File(*.flv; *.f4v)", {"*.FLV", "*.F4V"}},
        {"MKV File(*.mkv)", {"*.MKV"}},
        {"Digital Video Files(*.dv)", {"*.DV"}},
        {"DVD File(*.vob)", {"*.VOB"}},
        {"High-definition File(*.ts)", {"*.TS"}},
        {"Nullsoft Stream File(*.nsv)", {"*.NSV"}},
        {"Advanced System File(*.asf)", {"*.ASF"}},
        {"Apple Video file(*.m4v)", {"*.M4V"}},
        {"Audible Enhanced Format(*.aax)", {"*.AAX"}},
        {"H.264/MPEG4 AVC Video(*.m2ts;*.mts)", {"*.M2TS", "*.MTS"}},
        {"MJPEG Video Files(*.mjpg;*.mjpeg)", {"*.MJPG", "*.MJPEG"}},
        {"JVC Recorded Video File(*.mod)", {"*.MOD"}},
        {"MPV Files(*.mpv)", {"*.MPV"}},
        {"NUT Files(*.nut)", {"*.nut"}},
        {"DPG files(*.dpg)", {"*.DPG"}},
        {"Raw H.264 Video Files(*.h264)", {"*.H264"}},
        {"WEBM file(*.webm)", {"*.webm"}},
        {"Apple Music files(*.m4a;*.m4b;*.m4p)", {"*.m4a", "*.m4b", "*.m4p"}},
        {"Audible Audio(*.aa)", {"*.aa"}},
        {"MPEG Audio files(*.mp3;*.m4a;*.mp2;*.mp4)", {"*.mp3", "*.m4a", "*.mp2", "*.mp4"}},
        {"Windows Media Audio file(*.wma)", {"*.wma"}},
        {"Advanced Audio Coding Files(*.aac)", {"*.aac"}},
        {"Audio Code 3 file(*.ac3)", {"*.ac3"}},
        {"Matroska Audio file(*.mka)", {"*.mka"}},
        {"OGG Vorbis Auido file(*.ogg)", {"*.ogg"}},
        {"Audio Interleave file(*.aif;*.aiff)", {"*.aif", "*.aiff"}},
        {"Real Audio files(*.ra;*.ram)", {"*.ra", "*.ram"}},
        {"WAVE Audio file(*.wav)", {"*.wav"}},
        {"Monkey's Audio files(*.ape;*.cue)", {"*.ape", "*.cue"}},
        {"Sun AU Format(*.au)", {"*.au"}},
        {"Free Lossless Audio(*.flac)", {"*.flac"}},
    };
    // Each line is "Description (patterns)", and the lines are joined by ";;", the separator Qt's
    // file dialogs use between filters.
    QStringList lines;
    for (const TFilterEntry& e : entries)
        lines << QStringLiteral("%1 (%2)").arg(QLatin1String(e.Description), BothCases(e.Patterns));
    // Every file, extension or not: "*.*" would hide files without a dot on Linux.
    lines << QStringLiteral("All Files (*)");
    return lines.join(QStringLiteral(";;"));
}
