#include "base/ProgramSettings.h"

#include <QDir>

#include "base/HalvLog.h"
#include "common/AppPaths.h"

TProgramSettings* ProgramSettings = nullptr;

namespace {

constexpr const char* DefaultSnapshotExt = "bmp";
constexpr const char* ProductFolder = "Halvane/Zorbin/";
constexpr const char* FallbackFolder = "Output";

}  // namespace

TProgramSettings::TProgramSettings(const QString& iniFileName) : ini_(iniFileName) {}

QString TProgramSettings::ReadKey(const char* key) { return ini_.ReadString(Section, key); }

void TProgramSettings::WriteKey(const char* key, const QString& value) {
    if (ini_.WriteString(Section, key, value)) return;
    // One line is enough: a settings file that cannot be written fails every key alike.
    if (!writeFailureLogged_) LogError(ini_.LastError());
    writeFailureLogged_ = true;
}

QString TProgramSettings::DefaultFolder(const QString& documentsDir, const QString& exeDir,
                                        const QString& sub) {
    if (documentsDir.isEmpty()) return WithTrailingSlash(exeDir) + FallbackFolder + "/";
    return WithTrailingSlash(documentsDir) + ProductFolder + sub + "/";
}

QString TProgramSettings::CreateDefaultFolder(const QString& documentsDir, const QString& exeDir,
                                              const QString& sub) {
    const QString folder = DefaultFolder(documentsDir, exeDir, sub);
    if (QDir().mkpath(folder)) return folder;
    // A documents folder that cannot take our folders is treated like an unknown one, so
    // conversions still have somewhere to go.
    const QString fallback = DefaultFolder(QString(), exeDir, sub);
    LogError(QStringLiteral("Cannot create folder %1, using %2").arg(folder, fallback));
    if (!QDir().mkpath(fallback)) LogError(QStringLiteral("Cannot create folder %1").arg(fallback));
    return fallback;
}

void TProgramSettings::Load(const QString& documentsDir, const QString& exeDir) {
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

    // The computed defaults are kept out of the file so that a moved documents folder is
    // followed on the next run.
    if (snapshotPath_.isEmpty()) {
        WriteKey("SnapshotPath", QString());
        snapshotPath_ = CreateDefaultFolder(documentsDir, exeDir, "Snapshot");
    } else {
        snapshotPath_ = WithTrailingSlash(snapshotPath_);
    }
    if (outputPath_.isEmpty()) {
        WriteKey("OutputPath", QString());
        outputPath_ = CreateDefaultFolder(documentsDir, exeDir, "Output");
    } else {
        outputPath_ = WithTrailingSlash(outputPath_);
    }
    if (snapshotExt_.isEmpty()) {
        WriteKey("SnapshotExt", QString());
        snapshotExt_ = DefaultSnapshotExt;
    }
    if (sourcePath_.isEmpty()) WriteKey("SourcePath", QString());
    if (sourceImgPath_.isEmpty()) WriteKey("SourceImgPath", QString());
    if (sourceFolder_.isEmpty()) WriteKey("SourceFolder", QString());
    if (!isCheckUpdate_) WriteKey("IsCheckUpdate", "0");
    if (!overWrite_) WriteKey("OverWrite", "0");
    if (threadCount_ == 0) WriteKey("ThreadCount", "0");
    // A negative count cannot be honoured; it means the same as automatic.
    if (threadCount_ < 0) threadCount_ = 0;
}

void TProgramSettings::SetSnapshotPath(const QString& value) {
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

void TProgramSettings::SetThreadCount(int value) {
    threadCount_ = value;
    WriteKey("ThreadCount", QString::number(value));
}
