// The encoder component's Preview property shows each running task in the application's window.

#include <gtest/gtest.h>

#include <QApplication>

#include "engine/HookTestSupport.h"
#include "engine/encoder/FFEncoder.h"
#include "widgets/Previewer.h"

TEST(PreviewEncoder, PreviewPropertyShowsTheTaskInAWindow) {
    testsupport::TempDir dir;
    TFFEncoder encoder;
    encoder.SetPreviewerFactory(&TPreviewer::Create);
    encoder.SetPreview(true);
    QString caption;
    const int task = encoder.AddTask(hooktest::VideoFixture().toStdString());
    ASSERT_GE(task, 0);
    TOutputOptions options;
    options.ExtOptions = hooktest::RawVideoLines();
    ASSERT_TRUE(encoder.SetOutputFile(task, dir.File("shown.nut").toStdString(), &options));
    // Each picture shown leaves the window's caption at its time.
    encoder.SetOnProgress([&](TFFBaseComponent*, PProgressInfo) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "PreviewWindow" && w->isVisible()) caption = w->windowTitle();
    });
    encoder.SetProgressInterval(100);
    encoder.StartTask(0);
    EXPECT_TRUE(caption.startsWith("00:00:00.")) << caption.toStdString();
}
