// The developer driver runs graph texts as the program builds them, native filters included.
#include <gtest/gtest.h>

#include <QProcess>

#include "support/TestSupport.h"

namespace {

TEST(ZorbinTask, NativeFiltersAreRegisteredAsInTheProgram) {
    // A one-second 176x144 test pattern at 25 frames per second, coded as mpeg4, made from these
    // arguments under the given fixture name.
    const QString clip = testsupport::Fixture(
        "app_task_clip_1s.mkv",
        {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-c:v", "mpeg4"});
    ASSERT_FALSE(clip.isEmpty());
    testsupport::TempDir dir(true);
    int n = 0;
    // Each native filter alone with two parameters, then both after a scale in one chain.
    for (const char* graph :
         {"nativeeq=20:-10", "nativehue=30:-20", "scale=160:120,nativeeq=0:5,nativehue=0:-30"}) {
        SCOPED_TRACE(graph);
        // Names such as "out 1.mp4" have a space in them, which must reach the driver inside a
        // single argument.
        const QString output = dir.File(QString("out %1.mp4").arg(++n));
        QProcess task;
        task.start(testsupport::DataDir() + "/zorbin-task",
                   {"-q", "-i", clip, "-o", output, "-x", "vcodec=mpeg4", "-x", QString("vf=") + graph});
        // One minute at most per run. The standard error is read afterwards so its text can
        // explain any failure.
        ASSERT_TRUE(task.waitForFinished(60000));
        const QByteArray err = task.readAllStandardError();
        EXPECT_EQ(task.exitCode(), 0) << err.data();
        // Even with -q, standard error must report that task 0 finished.
        EXPECT_TRUE(err.contains("task 0: finished")) << err.data();
        EXPECT_EQ(testsupport::ProbeValue(output, "stream=codec_name", "v:0"), "mpeg4");
    }
}

}  // namespace
