#pragma once

#include <QString>

#include "base/IniFile.h"
#include "base/SaveFailureNotice.h"

// The settings file Zorbin.ini (section "Output") and the settings variables read from it for the
// whole run. Windows, jobs and the command-line converter read the values here; a setter updates
// the value and writes its key to the file at once.
class TProgramSettings {
public:
    static constexpr const char* Section = "Output";

    explicit TProgramSettings(const QString& iniFileName);

    // Reads every key and completes the file: empty folder keys get their computed default
    // for this run only (the key itself is written empty), missing keys are written back, all
    // in one save, and the default output and snapshot folders are created. documentsDir is the
    // user's documents folder with a trailing "/", empty when unknown; exeDir the executable's
    // folder.
    void Load(const QString& documentsDir, const QString& exeDir);
    // Reads every key and computes the defaults as Load does, but writes nothing and creates no
    // folder: for commands that only read.
    void Read(const QString& documentsDir, const QString& exeDir);

    // Folder for snapshot pictures, with a trailing "/".
    const QString& SnapshotPath() const { return snapshotPath_; }
    // Folder for converted files, with a trailing "/".
    const QString& OutputPath() const { return outputPath_; }
    // "bmp" saves Windows bitmaps, anything else JPEG pictures.
    const QString& SnapshotExt() const { return snapshotExt_; }
    const QString& SourcePath() const { return sourcePath_; }
    const QString& SourceImgPath() const { return sourceImgPath_; }
    const QString& SourceFolder() const { return sourceFolder_; }
    bool OverWrite() const { return overWrite_; }
    bool IsCheckUpdate() const { return isCheckUpdate_; }
    // Outputs get the modification time of their source (off unless the key says so).
    bool KeepSourceDate() const { return keepSourceDate_; }
    // Simultaneous conversion tasks; 0 means automatic.
    int ThreadCount() const { return threadCount_; }
    // Whether Add Folder takes audio files too (off: video files only).
    bool AddFolderAudio() const { return addFolderAudio_; }
    // A source stream that already fits the format is copied instead of encoded (absent: on).
    bool CopyWhenPossible() const { return copyWhenPossible_; }
    // "Don't make files larger than their source": kNotLargerAlways in every rate mode,
    // kNotLargerNever never, kNotLargerInQuality (no key: the default) in quality mode only.
    static constexpr int kNotLargerInQuality = -1;
    static constexpr int kNotLargerNever = 0;
    static constexpr int kNotLargerAlways = 1;
    int NotLarger() const { return notLarger_; }
    // A subtitle file that cannot be read leaves its output without subtitles instead of failing
    // the task (off unless the key says so).
    bool SkipBrokenSubtitles() const { return skipBrokenSubtitles_; }

    void SetSnapshotPath(const QString& value);
    void SetOutputPath(const QString& value);
    void SetSnapshotExt(const QString& value);
    void SetSourcePath(const QString& value);
    void SetSourceImgPath(const QString& value);
    void SetSourceFolder(const QString& value);
    void SetOverWrite(bool value);
    void SetIsCheckUpdate(bool value);
    void SetKeepSourceDate(bool value);
    void SetThreadCount(int value);
    void SetAddFolderAudio(bool value);
    void SetCopyWhenPossible(bool value);
    void SetNotLarger(int value);
    void SetSkipBrokenSubtitles(bool value);

    // The underlying file, for parts that keep keys of their own in it.
    TIniFile& Ini() { return ini_; }
    // Failed saves of the file: logged once, and told to whoever listens once.
    TSaveFailureNotice& SaveFailures() { return saveFailures_; }

    // The default folder for "Output" or "Snapshot": documentsDir + "Halvane/Zorbin/<sub>/",
    // or exeDir + "Output/" when the documents folder is unknown.
    static QString DefaultFolder(const QString& documentsDir, const QString& exeDir, const QString& sub);

private:
    QString ReadKey(const char* key);
    void WriteKey(const char* key, const QString& value);
    void WriteKeys(const QList<QPair<QString, QString>>& values);
    QString CreateDefaultFolder(const QString& documentsDir, const QString& exeDir, const QString& sub);

    TIniFile ini_;
    QString snapshotPath_;
    QString outputPath_;
    QString snapshotExt_;
    QString sourcePath_;
    QString sourceImgPath_;
    QString sourceFolder_;
    bool overWrite_ = false;
    bool isCheckUpdate_ = true;
    bool keepSourceDate_ = false;
    int threadCount_ = 0;
    bool addFolderAudio_ = false;
    bool copyWhenPossible_ = true;
    int notLarger_ = kNotLargerInQuality;
    bool skipBrokenSubtitles_ = false;
    TSaveFailureNotice saveFailures_;
};

// The settings of the whole run; null before start-up has loaded them.
extern TProgramSettings* ProgramSettings;
