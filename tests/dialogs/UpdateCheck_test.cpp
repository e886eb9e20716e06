#include "dialogs/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "base/ProgramSettings.h"
#include "dialogs/LocalHttpServer.h"
#include "dialogs/MessageBoxFrm.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* UpdatePath = "/download/zorbin/update.ini";

// The start-up check of a window on a local server, with settings from a fresh file; addresses
// it would open in a browser are recorded.
struct CheckFixture {
    testsupport::TempDir dir{true};
    TProgramSettings settings{dir.File("Zorbin.ini")};
    LocalHttpServer server;
    QWidget window;
    std::unique_ptr<TUpdateCheck> check;
    QStringList opened;

    // turnedOn: the user has turned the check on (new settings have it off).
    explicit CheckFixture(bool turnedOn = true) {
        qunsetenv("http_proxy");
        QDir().mkpath(dir.File("Documents"));
        settings.Load(dir.File("Documents/"), dir.Path());
        if (turnedOn) settings.SetIsCheckUpdate(true);
        window.show();
        check = std::make_unique<TUpdateCheck>(settings, &window);
        check->OwnVersion = "2.0.0";
        check->DownloadDir = dir.Path();
        check->Address = TUpdateAddress(server.Base());
        check->OpenUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
    }
    QString ReleasePage() const { return server.Base() + "/download/zorbin/"; }
    // Counts questions instead of showing them; every one would be answered OK.
    int asked = 0;
    void CountQuestions() {
        check->AskDownload = [this](QWidget*, const QString&) {
            ++asked;
            return true;
        };
    }
};

// Answers the system message box when it opens: records its text and clicks OK or Cancel.
struct MessageBoxAnswer {
    QString text;
    explicit MessageBoxAnswer(bool ok) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, ok] {
            auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
            if (!box) return;
            poll->deleteLater();
            text = box->lblMessage->text().remove('\n');
            QTest::mouseClick(ok ? box->btnok : box->btncancel, Qt::LeftButton);
        });
        poll->start(10);
    }
};

}  // namespace

TEST(UpdateCheck, NewerVersionAsksAndOkOpensTheReleasePage) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        CheckFixture f;
        f.server.Serve(UpdatePath, "[Zorbin]\nVersion=2.0.1\n");
        QSignalSpy finished(f.check.get(), &TUpdateCheck::finished);
        MessageBoxAnswer answer(ok);
        f.check->Start();
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(answer.text, "The latest version is: 2.0.1, Do you want to download?");
        EXPECT_EQ(f.opened, ok ? QStringList({f.ReleasePage()}) : QStringList());
        // Only update.ini is fetched, into the user's folder.
        EXPECT_EQ(f.server.Requests(), QStringList({UpdatePath}));
        EXPECT_TRUE(QFile::exists(f.dir.File("update.ini")));
    }
}

TEST(UpdateCheck, EveryOtherAnswerShowsNothing) {
    struct Case {
        const char* name;
        const char* updateIni;  // nullptr: 404
    };
    const Case cases[] = {
        {"Same", "[Zorbin]\nVersion=2.0.0\n"}, {"Older", "[Zorbin]\nVersion=1.10.0\n"}, {"Missing", nullptr},
        {"NoVersion", "[Zorbin]\n"},           {"Garbage", "\xff\xfe\x00[Zorbin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckFixture f;
        if (c.updateIni) f.server.Serve(UpdatePath, c.updateIni);
        f.CountQuestions();
        ;
        QSignalSpy finished(f.check.get(), &TUpdateCheck::finished);
        f.check->Start();
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(f.asked, 0);
        EXPECT_TRUE(f.opened.isEmpty());
    }
}

// Until the user turns it on, a start contacts nobody.
TEST(UpdateCheck, NewSettingsMakeNoRequest) {
    CheckFixture f(false);
    f.server.Serve(UpdatePath, "[Zorbin]\nVersion=9.0.0\n");
    EXPECT_FALSE(f.settings.IsCheckUpdate());
    f.check->Start();
    EXPECT_FALSE(f.check->IsRunning());
    QTest::qWait(200);
    EXPECT_TRUE(f.server.Requests().isEmpty());
}

TEST(UpdateCheck, SettingOffMeansTheServerSeesNoRequest) {
    CheckFixture f;
    f.server.Serve(UpdatePath, "[Zorbin]\nVersion=9.0.0\n");
    f.settings.SetIsCheckUpdate(false);
    f.check->Start();
    EXPECT_FALSE(f.check->IsRunning());

    // A request of our own goes through the same server; by its answer, the check's would be seen.
    TDownloadThread probe(nullptr);
    probe.AddDownload(QUrl(f.server.Base() + "/probe"), f.dir.File("probe"));
    QSignalSpy probed(&probe, &TDownloadThread::finished);
    probe.Start();
    ASSERT_TRUE(probed.wait(10000));
    EXPECT_EQ(f.server.Requests(), QStringList({"/probe"}));

    // Turned on again, the same check runs.
    f.settings.SetIsCheckUpdate(true);
    f.check->AskDownload = [](QWidget*, const QString&) { return false; };
    QSignalSpy finished(f.check.get(), &TUpdateCheck::finished);
    f.check->Start();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(f.server.Requests().contains(UpdatePath));
}

TEST(UpdateCheck, ClosingTheWindowDuringAStalledCheckEndsAtOnce) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "check destroyed" : "check terminated");
        CheckFixture f;
        f.server.Stall();
        f.CountQuestions();
        ;
        QSignalSpy finished(f.check.get(), &TUpdateCheck::finished);
        f.check->Start();
        ASSERT_TRUE(QTest::qWaitFor([&f] { return !f.server.Requests().isEmpty(); }, 10000));
        ASSERT_TRUE(f.check->IsRunning());

        if (destroy) {
            f.check.reset();
        } else {
            f.check->Terminate();
            EXPECT_FALSE(f.check->IsRunning());
        }
        EXPECT_TRUE(QTest::qWaitFor([&f] { return f.server.OpenConnections() == 0; }, 10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(f.asked, 0);
        EXPECT_TRUE(f.opened.isEmpty());
    }
}
