// "Preview 10 s" without the window: the ten seconds from a position of a file converted with a
// catalogue format through the same part conversion the main window uses, timed as a whole
// process beside `ffmpeg -ss X -t 10` with the same settings (see README.md).
//
//   bench_preview FILE WIDTHxHEIGHT DURATION_S POSITION_S [FORMAT_ID [KEEP_AS]]
// KEEP_AS: a copy of the clip, to look at (the clip itself goes with its work folder).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "common/AppPaths.h"
#include "jobs/PartConversion.h"
#include "profiles/ProfileState.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_preview FILE WIDTHxHEIGHT DURATION_S POSITION_S [FORMAT_ID]\n");
        return 2;
    }
    // The catalogue and the preset files beside the built program.
    AppPaths::Instance().SetExeDir(QCoreApplication::applicationDirPath());
    TProfileState profiles(TProfileFiles{AppPaths::Instance().DataFile("Format.dat"), QString(),
                                         AppPaths::Instance().DataFile("Group.dat"), QString()},
                           false);
    profiles.LoadProfiles();
    const int formatId = args.size() > 5 ? args[5].toInt() : 1001;
    if (!profiles.FindFormat(formatId, profiles.CurrentFormat)) {
        std::fprintf(stderr, "no format %d\n", formatId);
        return 2;
    }
    profiles.ResetCurrentOptions();
    TFileOption entry;
    entry.Reset(true);
    entry.FileName = QFileInfo(args[1]).absoluteFilePath();
    entry.SourceResolution = args[2];
    entry.Duration = static_cast<int64_t>(args[3].toDouble() * 1e6);
    profiles.ApplyCurrentOptions(entry);
    const TPart part = PreviewPart(static_cast<int64_t>(args[4].toDouble() * 1e6), 0, entry.Duration);
    int status = 1;
    const QString keep = args.value(6);
    TPartConversion clip(entry, {part}, TBuilderSettings::FromProgram(), tpNormal,
                         [&status, keep](const TPartConversion::TResult& result) {
                             if (result.Ok && !keep.isEmpty()) QFile::copy(result.Files.value(0), keep);
                             if (result.Ok)
                                 std::printf("%s %lld bytes\n", qPrintable(result.Files.value(0)),
                                             static_cast<long long>(result.Bytes));
                             else
                                 std::fprintf(stderr, "failed: %s\n", qPrintable(result.Reason));
                             status = result.Ok ? 0 : 1;
                             QCoreApplication::exit(0);
                         });
    app.exec();
    return status;
}
