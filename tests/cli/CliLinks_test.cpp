// zorbin-cli probes and converts without windows or sound: it must not bring Qt Widgets or SDL
// into the process when it starts (the engine's device library, which uses SDL, is opened only
// when the media libraries are loaded).
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "support/TestSupport.h"

namespace {

TEST(CliLinks, TheConverterLinksNeitherQtWidgetsNorSdl) {
    int exitCode = -1;
    const QString libraries =
        testsupport::RunProgram("ldd", {testsupport::DataDir() + "/zorbin-cli"}, &exitCode);
    ASSERT_EQ(exitCode, 0) << libraries.toStdString();
    ASSERT_TRUE(libraries.contains("libavformat")) << libraries.toStdString();
    const QRegularExpression unwanted(
        "^.*(sdl|widgets|avdevice).*$",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = unwanted.match(libraries);
    EXPECT_FALSE(match.hasMatch()) << match.captured(0).toStdString();
}

}  // namespace
