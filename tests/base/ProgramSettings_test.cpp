/*
 * Checks the settings object over its INI file, in a fresh executable folder and documents folder.
 * Load reads the Output section, adds every missing key in one save, and works out default folders
 * under the documents folder. When the documents folder is unknown or cannot be used, the default
 * is an Output folder beside the executable. Read works out the same values but neither writes nor
 * creates anything. A setter writes at once unless the value is already in the file. An inotify
 * watch counts the saves. TIniFile is checked on its own too: names in any case, byte-order marks,
 * wide encodings, NUL bytes and files it cannot write.
 */
#include "base/ProgramSettings.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "base/HalvLog.h"
#include "base/IniFile.h"
#include "support/TestSupport.h"

namespace {

// A missing or unreadable file reads as an empty array.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here ends only this helper, not the test that called it.
void WriteText(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// An executable folder and a documents folder side by side in a fresh temporary folder.
struct SettingsDirs {
    testsupport::TempDir root{true};
    // Both folder paths end with a slash, the form Load is given them in. The settings file lies
    // in the executable folder.
    QString exeDir = root.File("bin/");
    QString docsDir = root.File("Documents/");
    QString ini = exeDir + "Zorbin.ini";
    // Both folders exist from the start; the Halvane folders below the documents folder do not.
    SettingsDirs() {
        QDir().mkpath(exeDir);
        QDir().mkpath(docsDir);
    }
};

// Each key a first run must write, with the value it writes. The three path keys are written
// empty, although the object itself returns computed folders and "bmp" for them.
const char* const FirstRunKeys[][2] = {
    {"SnapshotPath", ""},   {"OutputPath", ""},    {"SnapshotExt", ""},
    {"SourcePath", ""},     {"SourceImgPath", ""}, {"SourceFolder", ""},
    {"IsCheckUpdate", "0"}, {"OverWrite", "0"},    {"ThreadCount", "0"},
};

// Counts the times a file is put in place (written, or renamed into place as a save does).
class SaveCounter {
public:
    // Watches the containing folder, since the file may not exist yet and a save may put a new
    // file in its place. Only events that carry this file's name are counted.
    explicit SaveCounter(const QString& fileName) : name_(QFileInfo(fileName).fileName().toUtf8()) {
        // Non-blocking, so Count's read returns at once when no events are waiting instead of
        // stopping the test.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // A save that writes another name and renames it into place raises IN_MOVED_TO once for
        // this name. IN_CREATE and IN_CLOSE_WRITE cover a file written in place.
        inotify_add_watch(fd_, QFile::encodeName(QFileInfo(fileName).absolutePath()).constData(),
                          IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~SaveCounter() { ::close(fd_); }
    // Reads every event queued since the last call and adds the matches to a running total, so the
    // count returned is cumulative.
    int Count() {
        alignas(inotify_event) char buffer[8192];
        ssize_t got;
        // With IN_NONBLOCK, read fails with nothing waiting instead of blocking, and the loop
        // stops.
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // Events with no name concern the folder itself and are not counted.
                if (event->len > 0 && name_ == event->name) ++count_;
                // Each record is the fixed header followed by len bytes of padded name.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count_;
    }

private:
    QByteArray name_;
    int fd_ = -1;
    int count_ = 0;
};

}  // namespace

TEST(ProgramSettings, FirstRunSavesTheFileOnce_LaterRunsNotAtAll) {
    SettingsDirs dirs;
    SaveCounter saves(dirs.ini);
    TProgramSettings first(dirs.ini);
    first.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_EQ(saves.Count(), 1) << "every missing key in one save";
    TProgramSettings second(dirs.ini);
    second.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_EQ(saves.Count(), 1) << "nothing was missing";
    // Setting 0 where the file already holds 0 adds no save; setting 2 adds exactly one.
    second.SetThreadCount(0);
    EXPECT_EQ(saves.Count(), 1) << "a value that is already there is not written again";
    second.SetThreadCount(2);
    EXPECT_EQ(saves.Count(), 2);
}

TEST(ProgramSettings, ReadOnly_WritesNothingAndMakesNoFolder) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "no file yet");
        SettingsDirs dirs;
        if (existing) WriteText(dirs.ini, "[Output]\nThreadCount=3\n");
        // For a missing file this time is invalid, and it stays equal only as long as nothing
        // creates the file.
        const QDateTime modified = QFileInfo(dirs.ini).lastModified();
        SaveCounter saves(dirs.ini);
        TProgramSettings settings(dirs.ini);
        settings.Read(dirs.docsDir, dirs.exeDir);
        EXPECT_EQ(settings.ThreadCount(), existing ? 3 : 0);
        // Read works out the same default folder as Load, but without making it (checked two lines
        // below).
        EXPECT_EQ(settings.OutputPath(), dirs.docsDir + "Halvane/Zorbin/Output/");
        EXPECT_EQ(saves.Count(), 0);
        EXPECT_EQ(QFile::exists(dirs.ini), existing);
        EXPECT_EQ(QFileInfo(dirs.ini).lastModified(), modified);
        EXPECT_FALSE(QDir(dirs.docsDir + "Halvane").exists());
    }
}

// A crash can leave NUL bytes in the file; the keys after them are the user's all the same.
TEST(ProgramSettings, NulBytesFromACrash_KeysAfterThemAreReadAndKept) {
    // "~" stands for a NUL byte.
    const QByteArray texts[] = {
        QByteArray("[Output]\r\nOutputPath=/videos/\r\n~~~~ThreadCount=3\r\nSourcePath=/src\r\n")
            .replace('~', '\0'),
        QByteArray("[Output]\nOutputPath=/videos/~\nThreadCount=3\n~~\nSourcePath=/src\n~")
            .replace('~', '\0'),
    };
    // The text is traced in hex, because its NUL bytes would cut off a printed string.
    for (const QByteArray& text : texts) {
        SCOPED_TRACE(text.toHex().toStdString());
        SettingsDirs dirs;
        WriteText(dirs.ini, text);
        TProgramSettings settings(dirs.ini);
        // Load must read past the NULs: the keys after them keep their values.
        settings.Load(dirs.docsDir, dirs.exeDir);
        EXPECT_EQ(settings.OutputPath(), "/videos/");
        EXPECT_EQ(settings.ThreadCount(), 3);
        EXPECT_EQ(settings.SourcePath(), "/src");
        // The setter forces a write. The rewritten file must keep the keys that followed the NULs
        // and contain no NUL byte.
        settings.SetOverWrite(true);
        TIniFile ini(dirs.ini);
        EXPECT_EQ(ini.ReadString("Output", "ThreadCount"), "3");
        EXPECT_EQ(ini.ReadString("Output", "SourcePath"), "/src");
        EXPECT_EQ(ini.ReadString("Output", "OverWrite"), "1");
        EXPECT_FALSE(ReadAll(dirs.ini).contains('\0'));
    }
}

TEST(ProgramSettings, FirstRun_WritesEveryKeyAndComputesDefaults) {
    SettingsDirs dirs;
    TProgramSettings settings(dirs.ini);
    settings.Load(dirs.docsDir, dirs.exeDir);

    EXPECT_EQ(settings.SnapshotPath(), dirs.docsDir + "Halvane/Zorbin/Snapshot/");
    EXPECT_EQ(settings.OutputPath(), dirs.docsDir + "Halvane/Zorbin/Output/");
    EXPECT_EQ(settings.SnapshotExt(), "bmp");
    EXPECT_TRUE(settings.SourcePath().isEmpty());
    EXPECT_TRUE(settings.SourceImgPath().isEmpty());
    EXPECT_TRUE(settings.SourceFolder().isEmpty());
    EXPECT_FALSE(settings.OverWrite());
    EXPECT_FALSE(settings.IsCheckUpdate()) << "no update check until the user turns it on";
    EXPECT_EQ(settings.ThreadCount(), 0);
    // Only on a first run with default folders are those folders created.
    EXPECT_TRUE(QDir(settings.SnapshotPath()).exists());
    EXPECT_TRUE(QDir(settings.OutputPath()).exists());

    TIniFile ini(dirs.ini);
    for (const auto& key : FirstRunKeys) {
        EXPECT_TRUE(ini.ValueExists("Output", key[0])) << key[0];
        EXPECT_EQ(ini.ReadString("Output", key[0], "missing"), key[1]) << key[0];
    }
    // Plain Windows-style lines, one section.
    const QByteArray text = ReadAll(dirs.ini);
    EXPECT_TRUE(text.contains("[Output]")) << text.data();
    // Either line ending is accepted, but an empty value is written as nothing after the equals
    // sign.
    EXPECT_TRUE(text.contains("SnapshotPath=\n") || text.contains("SnapshotPath=\r\n")) << text.data();
    EXPECT_TRUE(text.contains("IsCheckUpdate=0")) << text.data();
}

TEST(ProgramSettings, SecondRun_ComputesTheSameDefaultsAndChangesNothing) {
    SettingsDirs dirs;
    TProgramSettings first(dirs.ini);
    first.Load(dirs.docsDir, dirs.exeDir);
    const QByteArray afterFirst = ReadAll(dirs.ini);

    TProgramSettings second(dirs.ini);
    second.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_EQ(second.SnapshotPath(), first.SnapshotPath());
    EXPECT_EQ(second.OutputPath(), first.OutputPath());
    EXPECT_EQ(second.SnapshotExt(), "bmp");
    // Byte for byte the same: a second run with nothing missing writes nothing.
    EXPECT_EQ(ReadAll(dirs.ini), afterFirst);
}

TEST(ProgramSettings, UserValuesAreKeptAndNotRewritten) {
    SettingsDirs dirs;
    const QString out = dirs.root.File("my out");
    // A lowercase section name and the key snapshotext check that names match in any case. The
    // folder name contains a space and has no trailing slash.
    WriteText(dirs.ini, QString("[output]\r\nOutputPath=" + out + "\r\nSnapshotPath=" + out +
                                "/snaps/\r\nsnapshotext=jpg\r\nSourcePath=/src\r\nOverWrite=1\r\n"
                                "IsCheckUpdate=0\r\nThreadCount=3\r\n")
                            .toUtf8());
    TProgramSettings settings(dirs.ini);
    settings.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_EQ(settings.OutputPath(), out + "/");  // a folder always ends with the delimiter
    EXPECT_EQ(settings.SnapshotPath(), out + "/snaps/");
    EXPECT_EQ(settings.SnapshotExt(), "jpg");
    EXPECT_EQ(settings.SourcePath(), "/src");
    EXPECT_TRUE(settings.OverWrite());
    EXPECT_FALSE(settings.IsCheckUpdate());
    EXPECT_EQ(settings.ThreadCount(), 3);
    // Only the default folders are made; the user's are left to the parts that use them.
    EXPECT_FALSE(QDir(dirs.docsDir + "Halvane").exists());

    TIniFile ini(dirs.ini);
    // The file keeps the user's text without the slash that the object adds when returning the
    // value.
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), out);
    EXPECT_EQ(ini.ReadString("Output", "OverWrite"), "1");
    EXPECT_EQ(ini.ReadString("Output", "IsCheckUpdate"), "0");
    EXPECT_EQ(ini.ReadString("Output", "ThreadCount"), "3");
    // A key the user's file lacked is added.
    EXPECT_TRUE(ini.ValueExists("Output", "SourceImgPath"));
}

TEST(ProgramSettings, DocumentsFolderUnknown_BothDefaultsAreOutputBesideTheExecutable) {
    SettingsDirs dirs;
    TProgramSettings settings(dirs.ini);
    // An empty documents folder makes both defaults the same Output folder below the executable,
    // e.g. bin/Output/.
    settings.Load(QString(), dirs.exeDir);
    EXPECT_EQ(settings.OutputPath(), dirs.exeDir + "Output/");
    EXPECT_EQ(settings.SnapshotPath(), dirs.exeDir + "Output/");
    EXPECT_TRUE(QDir(dirs.exeDir + "Output").exists());
}

TEST(ProgramSettings, DocumentsFolderUnusable_FallsBackToOutputBesideTheExecutable) {
    SettingsDirs dirs;
    const QString docsFile = dirs.root.File("docs-is-a-file");
    WriteText(docsFile, "x");
    TProgramSettings settings(dirs.ini);
    testing::internal::CaptureStderr();  // the refusal is logged; no program log here
    // docsFile plus a slash names a folder below a plain file, so the default folders cannot be
    // made there.
    settings.Load(docsFile + "/", dirs.exeDir);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.OutputPath(), dirs.exeDir + "Output/");
    EXPECT_EQ(settings.SnapshotPath(), dirs.exeDir + "Output/");
    EXPECT_NE(err.find("Cannot create folder"), std::string::npos) << err;
}

TEST(ProgramSettings, ValuesThatAreNotNumbers_ReadAsDefaults) {
    const struct {
        const char* overWrite;
        const char* checkUpdate;
        const char* threads;
        bool expOverWrite;
        bool expCheckUpdate;
        int expThreads;
    } cases[] = {
        {"2", "0", "5", true, false, 5},  // any non-zero integer is true
        {"-1", "7", "1", true, true, 1},
        {"0", "1", "2", false, true, 2},         // a file that has the check on keeps it
        {"yes", "no", "many", false, false, 0},  // not integers: the defaults
        {"", "", "", false, false, 0},
        {" 1 ", "0", "-4", true, false, 0},  // a negative count means automatic
    };
    for (const auto& c : cases) {
        SettingsDirs dirs;
        // The three values fill the placeholders in order. Each case gets its own folders and
        // file.
        WriteText(dirs.ini, QString("[Output]\nOverWrite=%1\nIsCheckUpdate=%2\nThreadCount=%3\n")
                                .arg(c.overWrite, c.checkUpdate, c.threads)
                                .toUtf8());
        TProgramSettings settings(dirs.ini);
        settings.Load(dirs.docsDir, dirs.exeDir);
        EXPECT_EQ(settings.OverWrite(), c.expOverWrite) << c.overWrite;
        EXPECT_EQ(settings.IsCheckUpdate(), c.expCheckUpdate) << c.checkUpdate;
        EXPECT_EQ(settings.ThreadCount(), c.expThreads) << c.threads;
    }
}

TEST(ProgramSettings, Setters_WriteAtOnceAndKeepOtherKeys) {
    SettingsDirs dirs;
    TProgramSettings settings(dirs.ini);
    settings.Load(dirs.docsDir, dirs.exeDir);
    // Another part keeps its own keys in the same file through its own object.
    TIniFile other(dirs.ini);
    ASSERT_TRUE(other.WriteString("Update", "LastCheck", "2024-01-01"));

    const QString folder = dirs.root.File("dossier ünïcode");
    // Given without a trailing slash; both the object and the file get one added, as the checks
    // below show.
    settings.SetOutputPath(folder);
    settings.SetSnapshotExt("jpg");
    settings.SetOverWrite(true);
    settings.SetThreadCount(4);
    settings.SetIsCheckUpdate(false);
    settings.SetSourceFolder("/media/in");
    EXPECT_EQ(settings.OutputPath(), folder + "/");

    TIniFile ini(dirs.ini);
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), folder + "/");
    EXPECT_EQ(ini.ReadString("Output", "SnapshotExt"), "jpg");
    EXPECT_EQ(ini.ReadString("Output", "OverWrite"), "1");
    EXPECT_EQ(ini.ReadString("Output", "ThreadCount"), "4");
    EXPECT_EQ(ini.ReadString("Output", "IsCheckUpdate"), "0");
    EXPECT_EQ(ini.ReadString("Output", "SourceFolder"), "/media/in");
    // The key another object wrote in another section is still there after all six setters.
    EXPECT_EQ(ini.ReadString("Update", "LastCheck"), "2024-01-01");

    // A fresh object loading the file gets back the values the setters wrote.
    TProgramSettings next(dirs.ini);
    next.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_EQ(next.OutputPath(), folder + "/");
    EXPECT_TRUE(next.OverWrite());
    EXPECT_FALSE(next.IsCheckUpdate());
    EXPECT_EQ(next.ThreadCount(), 4);
}

TEST(ProgramSettings, KeepSourceDate_OffUntilChosenAndOnlyWrittenThen) {
    SettingsDirs dirs;
    TProgramSettings settings(dirs.ini);
    settings.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_FALSE(settings.KeepSourceDate());
    // A first run leaves the key out, so the file reads as before in earlier versions.
    EXPECT_FALSE(ReadAll(dirs.ini).contains("KeepSourceDate"));
    settings.SetKeepSourceDate(true);
    // Setting the option writes the key at once, as "1".
    EXPECT_EQ(TIniFile(dirs.ini).ReadString("Output", "KeepSourceDate"), "1");
    TProgramSettings next(dirs.ini);
    next.Load(dirs.docsDir, dirs.exeDir);
    EXPECT_TRUE(next.KeepSourceDate());
}

TEST(ProgramSettings, UnwritableFile_ValuesStillServeTheRun) {
    SettingsDirs dirs;
    ASSERT_TRUE(QDir().mkpath(dirs.ini));  // a folder where the file should be
    TProgramSettings settings(dirs.ini);
    testing::internal::CaptureStderr();
    settings.Load(dirs.docsDir, dirs.exeDir);
    // The setter's write fails too; together with the failed save in Load, this may produce only
    // one message naming the file.
    settings.SetThreadCount(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.OutputPath(), dirs.docsDir + "Halvane/Zorbin/Output/");
    EXPECT_EQ(settings.ThreadCount(), 2);
    // Reported once, not once per key.
    const size_t first = err.find(dirs.ini.toStdString());
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(dirs.ini.toStdString(), first + 1), std::string::npos) << err;
}

TEST(IniFile, SectionsAndKeysIgnoreCase_ValuesKeepUtf8) {
    testsupport::TempDir dir(true);
    TIniFile ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadString("Output", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Output", "Missing", 7), 7);
    ASSERT_TRUE(ini.WriteString("Output", "Path", QString::fromUtf8("/tmp/vidéo ünïcode/")));
    EXPECT_EQ(ini.ReadString("OUTPUT", "path"), QString::fromUtf8("/tmp/vidéo ünïcode/"));
    // A write with differently cased names replaces the same key. "ath=" matches both Path= and
    // PATH=, so a count of one shows no second line was added.
    ASSERT_TRUE(ini.WriteString("output", "PATH", "second"));
    EXPECT_EQ(ini.ReadString("Output", "Path"), "second");
    EXPECT_EQ(ReadAll(dir.File("a.ini")).count("ath="), 1);
    ASSERT_TRUE(ini.WriteBool("Output", "Flag", true));
    // Booleans are written as "1".
    EXPECT_EQ(ini.ReadString("Output", "Flag"), "1");
    ASSERT_TRUE(ini.WriteInteger("Output", "Count", -12));
    EXPECT_EQ(ini.ReadInteger("Output", "Count", 0), -12);
}

TEST(IniFile, FileThatCannotBeWritten_ReportsFailure) {
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.File("a.ini")));
    TIniFile ini(dir.File("a.ini"));
    EXPECT_FALSE(ini.WriteString("Output", "Key", "v"));
    // The failure leaves a text in LastError, and reading falls back to the default.
    EXPECT_FALSE(ini.LastError().isEmpty());
    EXPECT_EQ(ini.ReadString("Output", "Key", "def"), "def");
}

TEST(IniFile, FileWithByteOrderMarkAndCrLf_Reads) {
    testsupport::TempDir dir;
    // A UTF-8 byte-order mark before the first section must not hide the section name.
    WriteText(dir.File("a.ini"), "\xEF\xBB\xBF[Output]\r\nOverWrite=1\r\nOutputPath=C:/Out/\r\n");
    TIniFile ini(dir.File("a.ini"));
    EXPECT_TRUE(ini.ReadBool("Output", "OverWrite", false));
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), "C:/Out/");
    // Writing to a file that starts with a byte-order mark must keep the values already in it.
    ASSERT_TRUE(ini.WriteString("Output", "ThreadCount", "2"));
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), "C:/Out/");
    EXPECT_EQ(ini.ReadInteger("Output", "ThreadCount", 0), 2);
}

// Windows editors save INI files as UTF-16 (or UTF-32) with a byte-order mark; the user's
// settings must be read, and kept when the file is written back as UTF-8.
TEST(ProgramSettings, WideTextSettingsFile_IsReadAndKeptAsUtf8) {
    // Each of these encodings is written with its byte-order mark and must load the same way.
    const QStringConverter::Encoding encodings[] = {QStringConverter::Utf16LE, QStringConverter::Utf16BE,
                                                    QStringConverter::Utf32LE, QStringConverter::Utf32BE};
    const QString text =
        QString::fromUtf8("[Output]\r\nOverWrite=1\r\nThreadCount=3\r\nOutputPath=/tmp/vidéo ü/\r\n");
    for (QStringConverter::Encoding encoding : encodings) {
        SCOPED_TRACE(QStringConverter::nameForEncoding(encoding));
        SettingsDirs dirs;
        // With WriteBom the encoded text starts with the mark for its encoding.
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        WriteText(dirs.ini, encoder(text));
        TProgramSettings settings(dirs.ini);
        testing::internal::CaptureStderr();
        // Standard error is captured so the note that the file is now UTF-8 can be found.
        settings.Load(dirs.docsDir, dirs.exeDir);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(settings.OverWrite());
        EXPECT_EQ(settings.ThreadCount(), 3);
        EXPECT_EQ(settings.OutputPath(), QString::fromUtf8("/tmp/vidéo ü/"));
        const QByteArray saved = ReadAll(dirs.ini);
        // é and ü must be saved in their two-byte UTF-8 forms, together with the missing keys a
        // normal load adds.
        EXPECT_TRUE(saved.contains("OutputPath=/tmp/vid\xC3\xA9o \xC3\xBC/")) << saved.toHex().data();
        EXPECT_TRUE(saved.contains("SnapshotPath=")) << "completed as usual";
        EXPECT_NE(err.find("now UTF-8"), std::string::npos) << err;
        // A second load reads the converted file and gets the same values.
        TProgramSettings next(dirs.ini);
        next.Load(dirs.docsDir, dirs.exeDir);
        EXPECT_TRUE(next.OverWrite());
        EXPECT_EQ(next.OutputPath(), QString::fromUtf8("/tmp/vidéo ü/"));
    }
}

// Wide text that does not decode is not taken for settings, and not overwritten either.
TEST(IniFile, BrokenWideText_IsLeftAloneAndReported) {
    testsupport::TempDir dir;
    // UTF-16LE "[", then a high surrogate followed by "A" instead of a low one.
    const QByteArray broken = QByteArray::fromHex("fffe5b0000d84100");
    WriteText(dir.File("a.ini"), broken);
    TIniFile ini(dir.File("a.ini"));
    // Nothing is taken from the broken text, so the default is returned.
    EXPECT_EQ(ini.ReadString("Output", "O", "def"), "def");
    EXPECT_FALSE(ini.WriteString("Output", "Key", "v"));
    EXPECT_TRUE(ini.LastError().contains("malformed")) << ini.LastError().toStdString();
    // The file keeps its exact bytes after the refused write.
    EXPECT_EQ(ReadAll(dir.File("a.ini")), broken);
}
