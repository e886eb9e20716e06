#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A media fixture made once per build tree with the ffmpeg program and reused by every test
// process afterwards. args are the ffmpeg arguments between "-y" and the output name, e.g.
// {"-f","lavfi","-i","testsrc=size=320x240:rate=25:duration=2", "-c:v","libx264"}.
// Returns the absolute path; fails the calling test (ADD_FAILURE) and returns empty when
// ffmpeg fails.
QString Fixture(const QString& fileName, const QStringList& args);

// A small clip made once like Fixture: a 160x120, 25 fps MPEG-4 test picture with a 440 Hz MP2
// tone, lasting seconds ("0.6", "3").
QString SmallClip(const QString& fileName, const QString& seconds);

// Runs a program and returns its standard output; exitCode receives its status.
QString RunProgram(const QString& program, const QStringList& args, int* exitCode = nullptr,
                   int timeoutMs = 300000);

// ffprobe's value for one entry, e.g. ProbeValue(file, "stream=codec_name", "v:0").
QString ProbeValue(const QString& file, const QString& entry, const QString& streamSelector = QString());

// Folder of the built program with its data files (Format.dat, skin/, LibAV/).
QString DataDir();

// The repository's source folder.
QString SourceDir();

// A fresh temporary folder removed at the end of the test. Its path has a blank and
// non-ASCII characters when asked for, to catch path handling faults.
class TempDir {
public:
    explicit TempDir(bool awkwardName = false);
    QString Path() const;                     // with trailing "/"
    QString File(const QString& name) const;  // Path() + name
    bool IsValid() const;

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace testsupport
