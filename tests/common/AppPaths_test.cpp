#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/AppPaths.h"
#include "common/Rounding.h"
#include "support/TestSupport.h"

TEST(AppPaths, DataFile_MatchesEachComponentWithoutCase) {
    testsupport::TempDir dir(true);
    QDir().mkpath(dir.File("skin/Format"));
    QFile f(dir.File("skin/Format/MP4.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    AppPaths& paths = AppPaths::Instance();
    paths.SetExeDir(dir.Path());
    EXPECT_EQ(paths.DataFile("Skin/format/mp4.PNG"), dir.File("skin/Format/MP4.png"));
    EXPECT_EQ(paths.DataFile("Skin/nothing.png"), dir.Path() + "Skin/nothing.png");
    EXPECT_EQ(paths.SettingsFile(), dir.Path() + "Zorbin.ini");
    EXPECT_EQ(paths.LogDir(), dir.Path() + "Log/");
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    const struct { double in; int64_t out; } cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}
