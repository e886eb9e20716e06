/*
 * Keeps the run's settings in memory, backed by one INI section. Read fills every field from the
 * file and fills in computed defaults without writing anything. Load calls Read, then writes back
 * the missing keys in one save and creates the default folders. Each setter stores its value and
 * writes its own key at once. Every write goes through WriteKeys, whose outcome goes to the
 * save-failure notice, so a file that cannot be saved is reported once rather than once per key.
 * DefaultFolder works out the default folders from the documents and executable folders, and those
 * defaults are kept out of the file.
 */
#include "base/ProgramSettings.h"

#include <QDir>

#include "base/HalvLog.h"
#include "common/AppPaths.h"

// Global pointer, null until start-up assigns it.
TProgramSettings* ProgramSettings = nullptr;

namespace {

constexpr const char* DefaultSnapshotExt = "bmp";
constexpr const char* ProductFolder = "Halvane/Zorbin/";
constexpr const char* FallbackFolder = "Output";

}  // namespace

TProgramSettings::TProgramSettings(const QString& iniFileName) : ini_(iniFileName) {}

QString TProgramSettings::ReadKey(const char* key) { return ini_.ReadString(Section, key); }

void TProgramSettings::WriteKey(const char* key, const QString& value) { WriteKeys({{key, value}}); }

// An empty list writes nothing and leaves the failure state as it is; otherwise all the keys go in
// one write, and an empty error passed on marks saving as working again.
void TProgramSettings::WriteKeys(const QList<QPair<QString, QString>>& values) {
    if (values.isEmpty()) return;
    // One report is enough: a settings file that cannot be written fails every key alike.
    saveFailures_.Saved(ini_.WriteStrings(Section, values) ? QString() : ini_.LastError());
}

QString TProgramSettings::DefaultFolder(const QString& documentsDir, const QString& exeDir,
                                        const QString& sub) {
    // With documentsDir "/home/u/Documents/" and sub "Snapshot" the result is that folder followed
    // by "Halvane/Zorbin/Snapshot/"; with no documents folder, Snapshot and Output both resolve to
    // exeDir's "Output/".
    if (documentsDir.isEmpty()) return WithTrailingSlash(exeDir) + FallbackFolder + "/";
    return WithTrailingSlash(documentsDir) + ProductFolder + sub + "/";
}

QString TProgramSettings::CreateDefaultFolder(const QString& documentsDir, const QString& exeDir,
                                              const QString& sub) {
    const QString folder = DefaultFolder(documentsDir, exeDir, sub);
    // mkpath also succeeds when the folder already exists, so a later run returns the same folder
    // without logging anything.
    if (QDir().mkpath(folder)) return folder;
    // A documents folder that cannot take our folders is treated like an unknown one, so
    // conversions still have somewhere to go.
    const QString fallback = DefaultFolder(QString(), exeDir, sub);
    LogError(QStringLiteral("Cannot create folder %1, using %2").arg(folder, fallback));
    // The fall-back is returned even when it could not be made; that failure is only logged.
    if (!QDir().mkpath(fallback)) LogError(QStringLiteral("Cannot create folder %1").arg(fallback));
    return fallback;
}

// Fills every field from the file, then normalises the folders, the extension and the thread
// count; nothing is written.
void TProgramSettings::Read(const QString& documentsDir, const QString& exeDir) {
    snapshotPath_ = ReadKey("SnapshotPath");
    outputPath_ = ReadKey("OutputPath");
    snapshotExt_ = ReadKey("SnapshotExt");
    sourcePath_ = ReadKey("SourcePath");
    sourceImgPath_ = ReadKey("SourceImgPath");
    sourceFolder_ = ReadKey("SourceFolder");
    overWrite_ = ini_.ReadBool(Section, "OverWrite", false);
    // Off until the project has a release server; a file that has the key keeps its choice.
    isCheckUpdate_ = ini_.ReadBool(Section, "IsCheckUpdate", false);
    threadCount_ = ini_.ReadInteger(Section, "ThreadCount", 0);
    keepSourceDate_ = ini_.ReadBool(Section, "KeepSourceDate", false);
    // Written only once the user has chosen: older versions never see the key.
    addFolderAudio_ = ini_.ReadBool(Section, "AddFolderAudio", false);
    copyWhenPossible_ = ini_.ReadBool(Section, "CopyWhenPossible", true);
    skipBrokenSubtitles_ = ini_.ReadBool(Section, "SkipBrokenSubtitles", false);
    notLarger_ = ini_.ReadInteger(Section, "NotLarger", kNotLargerInQuality);
    // Any value other than 0 or 1 becomes -1 (quality mode only): a file holding 7 reads as -1,
    // and the file keeps 7 until SetNotLarger writes the key.
    if (notLarger_ != kNotLargerNever && notLarger_ != kNotLargerAlways) notLarger_ = kNotLargerInQuality;

    // The computed defaults are kept out of the file so that a moved documents folder is
    // followed on the next run.
    snapshotPath_ = snapshotPath_.isEmpty() ? DefaultFolder(documentsDir, exeDir, "Snapshot")
                                            : WithTrailingSlash(snapshotPath_);
    outputPath_ = outputPath_.isEmpty() ? DefaultFolder(documentsDir, exeDir, "Output")
                                        : WithTrailingSlash(outputPath_);
    if (snapshotExt_.isEmpty()) snapshotExt_ = DefaultSnapshotExt;
    // A negative count cannot be honoured; it means the same as automatic.
    if (threadCount_ < 0) threadCount_ = 0;
}

// The folder keys are read before Read replaces empty fields with computed defaults; after that,
// the fields can no longer tell an empty key from a set one.
void TProgramSettings::Load(const QString& documentsDir, const QString& exeDir) {
    const bool emptySnapshotPath = ReadKey("SnapshotPath").isEmpty();
    const bool emptyOutputPath = ReadKey("OutputPath").isEmpty();
    Read(documentsDir, exeDir);
    // Every completed key goes into one save: a first run writes the file once, a later one
    // (which finds every key) not at all.
    QList<QPair<QString, QString>> keys;
    // complete adds the key with its value (empty by default) only when missing is true; the
    // folder keys are written empty, so the computed default stays out of the file.
    auto complete = [&](const char* key, bool missing, const QString& value = QString()) {
        if (missing) keys.append({key, value});
    };
    complete("SnapshotPath", emptySnapshotPath);
    complete("OutputPath", emptyOutputPath);
    // SnapshotExt is tested on the file's own value, because Read has already replaced an empty
    // one with bmp.
    complete("SnapshotExt", ReadKey("SnapshotExt").isEmpty());
    complete("SourcePath", sourcePath_.isEmpty());
    complete("SourceImgPath", sourceImgPath_.isEmpty());
    complete("SourceFolder", sourceFolder_.isEmpty());
    // For these booleans "missing" means the value read is false, so a false value, present or
    // absent, is written again as "0".
    complete("IsCheckUpdate", !isCheckUpdate_, "0");
    complete("OverWrite", !overWrite_, "0");
    // ThreadCount is read again raw because Read turned negatives into 0: a stored -3 is not
    // rewritten, while 0 or an absent key is written as "0".
    complete("ThreadCount", ini_.ReadInteger(Section, "ThreadCount", 0) == 0, "0");
    // All the gathered keys go out in this single write, before any folder is made.
    WriteKeys(keys);
    // Only the folders whose keys were empty are created; a folder the user chose is neither
    // checked nor made here.
    if (emptySnapshotPath) snapshotPath_ = CreateDefaultFolder(documentsDir, exeDir, "Snapshot");
    if (emptyOutputPath) outputPath_ = CreateDefaultFolder(documentsDir, exeDir, "Output");
}

void TProgramSettings::SetSnapshotPath(const QString& value) {
    // The stored path and the written path both carry the trailing slash, so the file holds the
    // same text the getter returns.
    snapshotPath_ = WithTrailingSlash(value);
    WriteKey("SnapshotPath", snapshotPath_);
}

void TProgramSettings::SetOutputPath(const QString& value) {
    outputPath_ = WithTrailingSlash(value);
    WriteKey("OutputPath", outputPath_);
}

void TProgramSettings::SetSnapshotExt(const QString& value) {
    snapshotExt_ = value;
    WriteKey("SnapshotExt", value);
}

void TProgramSettings::SetSourcePath(const QString& value) {
    sourcePath_ = value;
    WriteKey("SourcePath", value);
}

void TProgramSettings::SetSourceImgPath(const QString& value) {
    sourceImgPath_ = value;
    WriteKey("SourceImgPath", value);
}

void TProgramSettings::SetSourceFolder(const QString& value) {
    sourceFolder_ = value;
    WriteKey("SourceFolder", value);
}

void TProgramSettings::SetOverWrite(bool value) {
    overWrite_ = value;
    WriteKey("OverWrite", value ? "1" : "0");
}

void TProgramSettings::SetIsCheckUpdate(bool value) {
    isCheckUpdate_ = value;
    WriteKey("IsCheckUpdate", value ? "1" : "0");
}

void TProgramSettings::SetKeepSourceDate(bool value) {
    keepSourceDate_ = value;
    WriteKey("KeepSourceDate", value ? "1" : "0");
}

void TProgramSettings::SetSkipBrokenSubtitles(bool value) {
    skipBrokenSubtitles_ = value;
    WriteKey("SkipBrokenSubtitles", value ? "1" : "0");
}

void TProgramSettings::SetCopyWhenPossible(bool value) {
    copyWhenPossible_ = value;
    WriteKey("CopyWhenPossible", value ? "1" : "0");
}

// Stored and written as given; a negative count becomes 0 only when the file is next read.
void TProgramSettings::SetThreadCount(int value) {
    threadCount_ = value;
    WriteKey("ThreadCount", QString::number(value));
}

void TProgramSettings::SetNotLarger(int value) {
    // Any value other than 0 or 1 is stored and written as -1: SetNotLarger(5) writes "-1".
    notLarger_ = value == kNotLargerNever || value == kNotLargerAlways ? value : kNotLargerInQuality;
    WriteKey("NotLarger", QString::number(notLarger_));
}

void TProgramSettings::SetAddFolderAudio(bool value) {
    addFolderAudio_ = value;
    WriteKey("AddFolderAudio", value ? "1" : "0");
}
