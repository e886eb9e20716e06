/*
 * Tests for the update window. It downloads update.ini and, for a newer version, whatsnew.xml from
 * a LocalHttpServer into a temporary folder. It then compares the server's version with its own
 * and shows a fixed text or the new version's notes. UpdateFixture builds the window with an
 * injected own version, folder, address and transfer time-out, and records the addresses opened in
 * a browser. An event filter logs each download event in the order the window receives it. Tests
 * wait until the label stops showing DownloadingText, then check the text, which widgets are
 * visible, the server's request log and the files left in the folder.
 */
#include "dialogs/UpdateFrm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>

#include "dialogs/LocalHttpServer.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* UpdatePath = "/download/zorbin/update.ini";
constexpr const char* WhatsNewPath = "/download/zorbin/whatsnew.xml";
constexpr const char* WhatsNew =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<whatsnew>\n  <item>Faster HEVC</item>\n"
    "  <item>Trimming keeps the audio in sync – \xc3\xa9t\xc3\xa9</item>\n</whatsnew>\n";

// CRLF line ends, e.g. UpdateIni("2.0.1") gives "[Zorbin]\r\nVersion=2.0.1\r\n". AnswerCases uses
// bare LF, so both kinds of line end are covered.
QByteArray UpdateIni(const char* version) { return QByteArray("[Zorbin]\r\nVersion=") + version + "\r\n"; }

// An update window on a local server, writing into a temporary folder whose name has blanks and
// non-ASCII letters; the addresses it would open in a browser are recorded.
struct UpdateFixture {
    testsupport::TempDir dir{true};
    LocalHttpServer server;
    std::unique_ptr<TUpdatafrm> frm;
    QStringList opened;
    QList<int> events;  // download events in the order the window received them

    // Returning false only observes: every event still reaches the window.
    struct EventRecorder : QObject {
        QList<int>* events;
        bool eventFilter(QObject*, QEvent* event) override {
            if (TDownloadEvent::IsDownloadEvent(event)) *events << event->type();
            return false;
        }
    } recorder;

    UpdateFixture() {
        // Without a proxy variable, requests go straight to the local server.
        qunsetenv("http_proxy");
        recorder.events = &events;
    }
    // Each call builds a new window. The filter is installed before show() so that no event of the
    // transfer is missed by the recorder.
    void Open(const QString& ownVersion = "2.0.0", int timeoutMs = 10000) {
        frm = std::make_unique<TUpdatafrm>();
        frm->OwnVersion = ownVersion;
        frm->DownloadDir = dir.Path();
        frm->Address = TUpdateAddress(server.Base());
        frm->TransferTimeoutMs = timeoutMs;
        frm->OpenUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        frm->installEventFilter(&recorder);
        frm->show();
    }
    // Waits until the window shows its answer.
    bool Answered(int timeoutMs = 10000) {
        // The answer counts as shown once the label is hidden (the notes replace it) or its text
        // is no longer DownloadingText.
        return QTest::qWaitFor(
            [this] {
                return !frm->lblUpdateinfo->isVisible() ||
                       frm->lblUpdateinfo->text() != TUpdatafrm::DownloadingText;
            },
            timeoutMs);
    }
    bool ShowsNews() const { return frm->mmonew->isVisible() && frm->lblURL->isVisible(); }
};

struct AnswerCase {
    const char* name;
    const char* own;
    const char* updateIni;  // nullptr: the server has no update.ini
    bool hasWhatsNew;
    const char* expected;  // nullptr: what is new is shown
};

// Versions compare number by number, not as text. 2.0.10 is newer than 2.0.0, 1.10.0 is older than
// 2.0.0, and 2.1.0 is newer than 2.0.10. Section and key are matched without case, and blanks
// around "=" are allowed. A missing file, a missing notes file for a newer version, a missing key,
// a non-numeric version, garbage and an empty file all give FailedText.
const AnswerCase AnswerCases[] = {
    {"SameVersion", "2.0.0", "[Zorbin]\nVersion=2.0.0\n", true, TUpdatafrm::LatestText},
    {"OlderOnServer", "2.0.0", "[Zorbin]\nVersion=1.9.9\n", true, TUpdatafrm::WrongVersionText},
    {"TwoDigitRelease", "2.0.0", "[Zorbin]\nVersion=2.0.10\n", true, nullptr},
    {"NewerMinorThanOwnTwoDigitRelease", "2.0.10", "[Zorbin]\nVersion=2.1.0\n", true, nullptr},
    {"OlderMajorWithTwoDigitMinor", "2.0.0", "[Zorbin]\nVersion=1.10.0\n", true,
     TUpdatafrm::WrongVersionText},
    {"LowerCaseSectionAndKey", "2.0.0", "[zorbin]\nversion = 2.0.0\n", true, TUpdatafrm::LatestText},
    {"UpdateIniMissing", "2.0.0", nullptr, true, TUpdatafrm::FailedText},
    {"WhatsNewMissing", "2.0.0", "[Zorbin]\nVersion=2.0.1\n", false, TUpdatafrm::FailedText},
    {"NoVersionKey", "2.0.0", "[Zorbin]\nBuild=17\n", true, TUpdatafrm::FailedText},
    {"VersionNotANumber", "2.0.0", "[Zorbin]\nVersion=latest\n", true, TUpdatafrm::FailedText},
    {"NotAnIniFile", "2.0.0", "<html><body>\x01\x02\xff\xfe garbage [Zorbin", true, TUpdatafrm::FailedText},
    {"EmptyFile", "2.0.0", "", true, TUpdatafrm::FailedText},
};

}  // namespace

TEST(UpdateFrm, NewerVersionShowsWhatIsNewAndTheLinkOpensTheReleasePage) {
    UpdateFixture f;
    f.server.Serve(UpdatePath, UpdateIni("2.0.1"));
    f.server.Serve(WhatsNewPath, WhatsNew);
    f.Open("2.0.0");
    EXPECT_EQ(f.frm->windowTitle(), "Update");
    EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::DownloadingText);
    EXPECT_TRUE(f.frm->pbDownload->isVisible());

    ASSERT_TRUE(f.Answered());
    EXPECT_TRUE(f.ShowsNews());
    // The memo holds the notes unchanged, with the cursor at its start.
    EXPECT_EQ(f.frm->mmonew->toPlainText().toStdString(), WhatsNew);
    EXPECT_EQ(f.frm->mmonew->textCursor().position(), 0);
    EXPECT_EQ(f.frm->lbVersion->text(), "2.0.1");
    EXPECT_TRUE(f.frm->lbNewinfo->isVisible());
    EXPECT_EQ(f.frm->lbNewinfo->text(), "The latest version is:");
    EXPECT_FALSE(f.frm->pbDownload->isVisible());
    EXPECT_EQ(f.frm->lblURL->text().contains("Download Here"), true);
    // Exactly two requests, in order: the version file first, the notes second.
    EXPECT_EQ(f.server.Requests(), QStringList({UpdatePath, WhatsNewPath}));
    // Both files arrived in the user's folder.
    EXPECT_TRUE(QFile::exists(f.dir.File("update.ini")));
    EXPECT_TRUE(QFile::exists(f.dir.File("whatsnew.xml")));

    // The link is clicked where its text is drawn.
    f.frm->lblURL->adjustSize();
    // adjustSize shrinks the label to its text, so a click 8 pixels in at mid-height lands on the
    // link.
    QTest::mouseClick(f.frm->lblURL, Qt::LeftButton, {}, QPoint(8, f.frm->lblURL->height() / 2));
    EXPECT_EQ(f.opened, QStringList({f.server.Base() + "/download/zorbin/"}));
    // The link points to the release folder, not to an installer.
    EXPECT_FALSE(f.frm->lblURL->text().contains(".exe")) << f.frm->lblURL->text().toStdString();

    QTest::mouseClick(f.frm->btnok, Qt::LeftButton);
    EXPECT_FALSE(f.frm->isVisible());
    // Closing with btnok leaves the result Rejected.
    EXPECT_EQ(f.frm->result(), QDialog::Rejected);
}

TEST(UpdateFrm, EventsArriveInTheirOrderForEachFile) {
    UpdateFixture f;
    // Big enough to arrive in several reads, so progress is reported.
    f.server.Serve(UpdatePath, UpdateIni("2.0.0") + QByteArray(3 * 1024 * 1024, ';'));
    f.server.Serve(WhatsNewPath, WhatsNew);
    f.Open();
    ASSERT_TRUE(f.Answered());
    QCoreApplication::processEvents();

    // started, progress..., file done; per file; then the queue's end.
    QList<int> files;
    // Started and FileDone must alternate. Progress is only allowed between them, when FileDone is
    // the next expected event.
    int expectedNext = TDownloadEvent::Started;
    for (int type : f.events) {
        if (type == TDownloadEvent::Progress) {
            EXPECT_EQ(expectedNext, TDownloadEvent::FileDone) << "progress outside a file";
            continue;
        }
        if (type == TDownloadEvent::Started) {
            EXPECT_EQ(expectedNext, TDownloadEvent::Started);
            expectedNext = TDownloadEvent::FileDone;
        } else if (type == TDownloadEvent::FileDone) {
            EXPECT_EQ(expectedNext, TDownloadEvent::FileDone);
            files << type;
            expectedNext = TDownloadEvent::Started;
        }
    }
    EXPECT_EQ(files.size(), 2);
    EXPECT_TRUE(f.events.contains(TDownloadEvent::Progress));
    ASSERT_FALSE(f.events.isEmpty());
    // QueueDone comes once, as the very last event.
    EXPECT_EQ(f.events.last(), TDownloadEvent::QueueDone);
    EXPECT_EQ(f.events.count(TDownloadEvent::QueueDone), 1);
    EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::LatestText);
}

TEST(UpdateFrm, AHugeWhatsNewIsShownCutAtALineEnd) {
    UpdateFixture f;
    f.server.Serve(UpdatePath, UpdateIni("2.0.1"));
    QByteArray lines;
    while (lines.size() < 2 * 1024 * 1024) lines += "Another improvement that makes the memo long.\n";
    f.server.Serve(WhatsNewPath, lines);
    f.Open();
    ASSERT_TRUE(f.Answered());
    const QString shown = f.frm->mmonew->toPlainText();
    // The memo holds at most MaxWhatsNewChars and more than half of that. It ends on a complete
    // line, so the text is cut at a line end.
    EXPECT_LE(shown.size(), TUpdatafrm::MaxWhatsNewChars);
    EXPECT_GT(shown.size(), TUpdatafrm::MaxWhatsNewChars / 2);
    EXPECT_TRUE(shown.endsWith("long.\n"));
}

TEST(UpdateFrm, EachServerAnswerGivesItsText) {
    for (const AnswerCase& c : AnswerCases) {
        SCOPED_TRACE(c.name);
        UpdateFixture f;
        // A null updateIni leaves the path unserved, so the server answers 404.
        if (c.updateIni) f.server.Serve(UpdatePath, QByteArray(c.updateIni));
        if (c.hasWhatsNew) f.server.Serve(WhatsNewPath, WhatsNew);
        f.Open(c.own);
        ASSERT_TRUE(f.Answered());
        if (c.expected) {
            EXPECT_EQ(f.frm->lblUpdateinfo->text(), c.expected);
            EXPECT_TRUE(f.frm->lblUpdateinfo->isVisible());
            EXPECT_FALSE(f.ShowsNews());
            // A failure has no bar; an answer leaves it full.
            EXPECT_EQ(f.frm->pbDownload->isVisible(), QString(c.expected) != TUpdatafrm::FailedText);
            // A line of text gets a window its size, and nothing is left to cancel.
            EXPECT_LT(f.frm->height(), 200);
            EXPECT_EQ(f.frm->btncancel->text(), "Close");
        } else {
            EXPECT_TRUE(f.ShowsNews());
            EXPECT_GE(f.frm->height(), 300);
            EXPECT_EQ(f.frm->btnok->text(), "Close");
            // The version shown is the text after "=". For example, "[Zorbin]\nVersion=2.0.10\n"
            // gives "2.0.10".
            EXPECT_EQ(f.frm->lbVersion->text(), QString(c.updateIni).section('=', 1).trimmed());
        }
        EXPECT_TRUE(f.opened.isEmpty());
    }
}

TEST(UpdateFrm, OldCopiesAreNeverReadAsTheAnswer) {
    UpdateFixture f;
    // A stale copy with a much newer version sits in the folder before the window opens, while the
    // server has no file at all.
    QFile stale(f.dir.File("update.ini"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(UpdateIni("9.9.9"));
    stale.close();
    f.Open();  // the server has nothing
    ASSERT_TRUE(f.Answered());
    EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::FailedText);
    // The answer is FailedText and not the stale 9.9.9, and the stale copy is gone afterwards.
    EXPECT_FALSE(QFile::exists(f.dir.File("update.ini")));
}

TEST(UpdateFrm, UnwritableFolderOrNoServerFails) {
    {
        UpdateFixture f;
        f.server.Serve(UpdatePath, UpdateIni("2.0.1"));
        f.server.Serve(WhatsNewPath, WhatsNew);
        // Open() is bypassed here, so own version and time-out keep their defaults. The folder
        // does not exist, and the server is reachable.
        f.frm = std::make_unique<TUpdatafrm>();
        f.frm->DownloadDir = f.dir.File("no such folder");
        f.frm->Address = TUpdateAddress(f.server.Base());
        f.frm->show();
        ASSERT_TRUE(f.Answered());
        EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::FailedText);
    }
    {
        // A port nobody listens on.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        UpdateFixture f;
        f.frm = std::make_unique<TUpdatafrm>();
        f.frm->DownloadDir = f.dir.Path();
        f.frm->Address = TUpdateAddress(QString("http://127.0.0.1:%1").arg(port));
        f.frm->show();
        ASSERT_TRUE(f.Answered());
        // A refused connection gives UnreachableText, a different text from the FailedText of a
        // download that went wrong.
        EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::UnreachableText);
    }
}

// Without a server to answer, the window says so plainly and soon, whatever the transfer
// time-out: nobody listening, a name that does not resolve, a server that never answers.
TEST(UpdateFrm, UnreachableServerIsSaidWithinSeconds) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    LocalHttpServer silent;
    // The stalled server accepts connections but never answers.
    silent.Stall();
    const struct {
        const char* Name;
        QString Base;
    } cases[] = {
        {"closed port", QString("http://127.0.0.1:%1").arg(port)},
        {"unresolvable name", "http://nonexistent.invalid"},
        {"server that never answers", silent.Base()},
    };
    for (const auto& c : cases) {
        UpdateFixture f;
        f.frm = std::make_unique<TUpdatafrm>();
        f.frm->DownloadDir = f.dir.Path();
        f.frm->Address = TUpdateAddress(c.Base);
        // The wait is allowed the whole default transfer time-out, but each case must answer in
        // under 5 s. The three cases must therefore be recognised well before that time-out runs
        // out.
        ASSERT_EQ(f.frm->TransferTimeoutMs, TDownloadThread::DefaultTransferTimeoutMs);
        QElapsedTimer clock;
        clock.start();
        f.frm->show();
        ASSERT_TRUE(f.Answered(TDownloadThread::DefaultTransferTimeoutMs)) << c.Name;
        const qint64 ms = clock.elapsed();
        EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::UnreachableText) << c.Name;
        EXPECT_FALSE(f.frm->pbDownload->isVisible()) << c.Name;
        EXPECT_LT(ms, 5000) << c.Name;
        // Prints each case's time for information only; nothing checks it.
        std::fprintf(stderr, "%s: answered after %lld ms\n", c.Name, static_cast<long long>(ms));
    }
}

TEST(UpdateFrm, StalledServerTimesOut) {
    UpdateFixture f;
    f.server.Stall();
    // With a 300 ms transfer time-out, the stalled download ends in FailedText rather than
    // UnreachableText.
    f.Open("2.0.0", 300);
    EXPECT_TRUE(f.frm->IsDownloading());
    ASSERT_TRUE(f.Answered(10000));
    EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::FailedText);
    EXPECT_FALSE(f.frm->IsDownloading());
}

TEST(UpdateFrm, ClosingDuringAStalledDownloadEndsAtOnceWithNoLateMessage) {
    for (const bool titleBarClose : {false, true}) {
        SCOPED_TRACE(titleBarClose ? "title-bar close" : "Cancel");
        UpdateFixture f;
        f.server.Stall();
        f.Open();
        // Waiting until the server sees the request makes the close happen in the middle of a
        // transfer.
        ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.server.Requests().isEmpty(); }, 10000));
        ASSERT_TRUE(f.frm->IsDownloading());

        QElapsedTimer clock;
        clock.start();
        // btnclose is cast to QWidget* because the two buttons have different types, and the ?:
        // operator needs one.
        QTest::mouseClick(titleBarClose ? static_cast<QWidget*>(f.frm->btnclose) : f.frm->btncancel,
                          Qt::LeftButton);
        EXPECT_FALSE(f.frm->isVisible());
        EXPECT_FALSE(f.frm->IsDownloading());
        EXPECT_LT(clock.elapsed(), 1000);

        // The server sees the connection dropped; by then nothing more reached the window.
        const int seen = f.events.size();
        EXPECT_TRUE(QTest::qWaitFor([&f] { return f.server.OpenConnections() == 0; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.events.size(), seen);
        EXPECT_FALSE(f.events.contains(TDownloadEvent::QueueDone));
        // The label keeps DownloadingText: no late answer is written.
        EXPECT_EQ(f.frm->lblUpdateinfo->text(), TUpdatafrm::DownloadingText);
    }
}

TEST(UpdateFrm, DeletingTheWindowDuringADownloadIsSafe) {
    UpdateFixture f;
    f.server.Serve(UpdatePath, UpdateIni("2.0.1"));
    // 4 MiB of notes keeps the second transfer open long enough to delete the window during it.
    f.server.Serve(WhatsNewPath, QByteArray(4 * 1024 * 1024, 'x'));
    f.Open();
    // Delete as soon as the second file's transfer has begun.
    ASSERT_TRUE(QTest::qWaitFor([&f] { return f.server.Requests().size() == 2; }, 10000));
    f.frm.reset();
    // The transfer ends with its window.
    EXPECT_TRUE(QTest::qWaitFor([&f] { return f.server.OpenConnections() == 0; }, 10000));
    QCoreApplication::processEvents();
}
