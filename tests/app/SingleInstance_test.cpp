/*
 * Tests the instance lock: while one holder lives, another in the same folder is refused, and once
 * it is destroyed a new one succeeds. A lock file naming a process that cannot exist is taken
 * over. A folder path that is really a file still lets Acquire succeed, with a warning mentioning
 * the instance lock on standard error.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/TestSupport.h"

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    testsupport::TempDir dir(true);
    auto first = std::make_unique<TSingleInstance>(dir.Path());
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->LockFileName().contains(TSingleInstance::InstanceGuid));
    EXPECT_TRUE(QFile::exists(first->LockFileName()));
    TSingleInstance second(dir.Path());
    EXPECT_FALSE(second.Acquire());
    // Destroying the first holder releases the lock for the third.
    first.reset();
    TSingleInstance third(dir.Path());
    EXPECT_TRUE(third.Acquire());
}

TEST(SingleInstance, LockLeftByAnEndedProcess_IsTakenOver) {
    testsupport::TempDir dir;
    const QString name = dir.Path() + TSingleInstance::LockFileBaseName();
    {
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // A process number far above any the system hands out.
        stale.write("2147483646\nzorbin\n\n");
    }
    TSingleInstance instance(dir.Path());
    EXPECT_TRUE(instance.Acquire());
}

TEST(SingleInstance, LockFolderUnusable_ProgramMayStillRun) {
    testsupport::TempDir dir;
    QFile file(dir.File("not-a-folder"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The folder path names a plain file, so no lock file can be made inside it.
    TSingleInstance instance(dir.File("not-a-folder"));
    // Standard error is captured around Acquire to find the warning text.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(instance.Acquire());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("instance lock"), std::string::npos);
}
