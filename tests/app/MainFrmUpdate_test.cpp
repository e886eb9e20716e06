// The main window's automatic update check against a server on 127.0.0.1 that never answers.
#include <QTcpServer>

#include "app/MainFrmTesting.h"
#include "dialogs/LocalHttpServer.h"

using namespace mainfrmtest;

namespace {

class MainFrmUpdate : public MainFrmTest, public ::testing::WithParamInterface<bool> {
protected:
    void BeforeWindow() override {
        // Stalling comes first, then the update address is pointed at the server, so any check the
        // window makes goes to a server that holds the request and never answers.
        server.Stall();
        qputenv("ZORBIN_UPDATE_URL", server.Base().toUtf8());
        // The parameter is the update-check setting under test: true expects one request, false
        // expects none.
        settings->SetIsCheckUpdate(GetParam());
    }
    LocalHttpServer server;
};

}  // namespace

TEST_P(MainFrmUpdate, TheSettingDecidesAndClosingNeverWaitsForTheServer) {
    // With the check on, the request may take up to 10 s to arrive; with it off, silence is the
    // expected result, so 1.5 s is waited before treating "no request" as proven.
    const bool asked = WaitFor([&] { return !server.Requests().isEmpty(); }, GetParam() ? 10000 : 1500);
    EXPECT_EQ(asked, GetParam());
    if (asked) {
        EXPECT_TRUE(server.Requests().first().endsWith("/update.ini"))
            << server.Requests().first().toStdString();
    }
    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(frm->close());
    // Closing must return within 2 s even though the request is still unanswered.
    EXPECT_LT(closing.elapsed(), 2000);
    // Zero open connections shows the window dropped its request rather than leaving it pending on
    // the stalled server.
    EXPECT_TRUE(WaitFor([&] { return server.OpenConnections() == 0; }, 5000)) << "the request was dropped";
    EXPECT_TRUE(messages.Messages.isEmpty());
}

// Runs the suite twice, with the setting false and with it true.
INSTANTIATE_TEST_SUITE_P(CheckUpdate, MainFrmUpdate, ::testing::Bool());
