// Every file the program keeps for the user survives a save on a full disk: the old file stays
// byte for byte, no temporary file is left, and the failure is reported once, not once per save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "intake/SavedFileList.h"
#include "jobs/FileListTesting.h"
#include "profiles/FormatDatabase.h"
#include "profiles/FormatDefaults.h"
#include "support/FullDisk.h"
#include "support/TestSupport.h"

namespace {

// An unreadable or missing file gives an empty array, which never equals the non-empty content
// recorded first.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only ID and Name vary between callers; the rest is a fixed MKV record with h.264 video and aac
// audio.
TFormatInfo UserFormat(int id, const QString& name) {
    TFormatInfo f;
    f.ID = id;
    f.GroupID = 6;
    f.FormatType = 2;
    f.Format = ".mkv";
    f.ICON = "MKV";
    f.Enabled = true;
    f.Name = name;
    f.description = "mine";
    f.VideoEncoderList = "h.264";
    f.ResolutionList = "Keep original";
    f.FrameRateList = "Keep original";
    f.VideoBitRateList = "Keep original";
    f.VideoEncoder = "h.264";
    f.VideoBitrate = -1;
    f.AudioEncoderlist = "aac";
    f.SampleRateList = "44100 Hz";
    f.ChannelList = "2 Channels Stereo";
    f.AudioBitRateList = "128 kbps";
    f.AudioEncoder = "aac";
    f.SampleRate = 44100;
    f.Channel = 2;
    f.AudioBitrate = 128;
    return f;
}

// The second write passes another ID and a longer name, so an unchanged file shows the save did
// not land.
TZorbinOutPutOptions Remembered(int id, const QString& name) {
    TZorbinOutPutOptions o;
    o.FormatID = id;
    o.FileExt = ".mp4";
    o.FormatName = name;
    o.VideoCodec = "h.264";
    o.AudioCodec = "aac";
    o.SampleRate = 44100;
    o.Channels = 2;
    o.AudioBitRate = 128;
    return o;
}

// One kind of file: how the program first writes it, and later saves with other content, which
// return whether one worked; reports counts how often the user was told, where the saver itself
// tells (told), else the caller does.
struct TSaveCase {
    // told says whether again reports through the counter, where exactly one report is then
    // expected; the others expect none, since their callers report.
    const char* what;
    QString fileName;
    bool told;
    std::function<void(const QString& path)> first;
    std::function<bool(const QString& path, int* reports)> again;
};

}  // namespace

TEST(SavesOnFullDisk, EveryUserFileKeepsItsOldContentAndTheFailureIsToldOnce) {
    const TSaveCase cases[] = {
        {"settings", "Zorbin.ini", true,
         [](const QString& path) {
             TIniFile ini(path);
             ASSERT_TRUE(ini.WriteString("Output", "OutputPath", "/videos/out/"));
             ASSERT_TRUE(ini.WriteString("Output", "ThreadCount", "2"));
         },
         [](const QString& path, int* reports) {
             TProgramSettings settings(path);
             settings.SaveFailures().SetReport([reports](const QString&) { ++*reports; });
             settings.SetOutputPath("/somewhere/else/entirely/");
             settings.SetThreadCount(4);
             // Two setters are called, so a per-save report would count twice; the expectation of
             // one report checks it does not.
             return !settings.SaveFailures().Failing();
         }},
        {"remembered formats", "FormatDefault.ini", false,
         [](const QString& path) {
             ASSERT_TRUE(WriteFormatDefaults(path, Remembered(1001, "MP4")));
             ASSERT_TRUE(PushRecentFormat(path, 1001));
         },
         [](const QString& path, int*) {
             const bool defaults = WriteFormatDefaults(path, Remembered(1102, "A much longer format name"));
             const bool recent = PushRecentFormat(path, 1102);
             // The case succeeds if either write did, so the test's expectation of false requires
             // both to fail.
             return defaults || recent;
         }},
        {"saved list", TSavedFileList::FileName, true,
         [](const QString& path) {
             FileListFixture run;
             TSavedFileList saved(run.List, QFileInfo(path).absolutePath());
             run.Add("/media/first.mp4");
             // The first write runs while the disk still has room, so it has to succeed.
             ASSERT_TRUE(saved.Save()) << saved.LastError().toStdString();
         },
         [](const QString& path, int* reports) {
             FileListFixture run;
             TSavedFileList saved(run.List, QFileInfo(path).absolutePath());
             QObject::connect(&saved, &TSavedFileList::saveFailed, [reports] { ++*reports; });
             // A small list: Qt's buffer holds all of it, so only the flush meets the full disk.
             run.Add("/media/first.mp4");
             run.Add("/media/second.mp4");
             // Two saves are made so that one saveFailed for both, not one each, can be checked.
             const bool once = saved.Save();
             const bool twice = saved.Save();
             return once || twice;
         }},
        {"user formats", kUserFormatFileName, false,
         [](const QString& path) { ASSERT_TRUE(AppendFormat(UserFormat(4001, "Mine"), path)); },
         [](const QString& path, int*) { return AppendFormat(UserFormat(4002, "Another of mine"), path); }},
    };

    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const QString folder = dir.File("disk");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/" + c.fileName;
        QByteArray before;
        QString how;
        // The first function runs while the folder still has room; the second once its disk is
        // full. how receives a description used in the failure message.
        const bool ran = testsupport::RunOnFullDisk(
            folder,
            [&] {
                c.first(path);
                before = ReadAll(path);
                EXPECT_FALSE(before.isEmpty());
            },
            [&] {
                int reports = 0;
                EXPECT_FALSE(c.again(path, &reports)) << "a save on a full disk cannot succeed";
                EXPECT_EQ(ReadAll(path), before) << "the old file is kept whole";
                EXPECT_EQ(reports, c.told ? 1 : 0) << "told once, not once per save";
                // Hidden files are listed too, so a dot-named temporary left behind is caught;
                // only the kept file and "filler" may remain.
                const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
                for (const QString& name : left)
                    EXPECT_TRUE(name == c.fileName || name == "filler")
                        << "left behind: " << name.toStdString();
            },
            &how);
        EXPECT_TRUE(ran) << "on " << how.toStdString();
    }
}
