#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "dialogs/OptionFrm.h"
#include "support/TestSupport.h"

namespace {

// The never-larger choice: half-ticked by default (quality mode only, no key written), and each
// click's state kept in Zorbin.ini and shown again.
TEST(OptionNotLarger, ThreeStatesAreKeptAndShownAgain) {
    testsupport::TempDir dir(true);
    QDir().mkpath(dir.File("Documents"));
    TProgramSettings settings(dir.File("Zorbin.ini"));
    settings.Load(dir.File("Documents/"), dir.Path());
    auto key = [&] { return TIniFile(dir.File("Zorbin.ini")).ReadString("Output", "NotLarger", "missing"); };
    const struct {
        Qt::CheckState Shown;  // before the click
        int Setting;           // after it
        const char* Key;
    } clicks[] = {
        {Qt::PartiallyChecked, TProgramSettings::kNotLargerAlways, "1"},
        {Qt::Checked, TProgramSettings::kNotLargerNever, "0"},
        {Qt::Unchecked, TProgramSettings::kNotLargerInQuality, "-1"},
    };
    EXPECT_EQ(key(), "missing") << "the default is not written";
    for (const auto& c : clicks) {
        TOptionfrm frm(settings);
        frm.show();
        EXPECT_EQ(frm.chkNotLarger->checkState(), c.Shown);
        QTest::mouseClick(frm.chkNotLarger, Qt::LeftButton, Qt::NoModifier,
                          QPoint(8, frm.chkNotLarger->height() / 2));
        QTest::mouseClick(frm.btnok, Qt::LeftButton);
        EXPECT_EQ(settings.NotLarger(), c.Setting);
        EXPECT_EQ(key(), c.Key);
    }
    // A later start reads what was kept.
    settings.SetNotLarger(TProgramSettings::kNotLargerAlways);
    TProgramSettings again(dir.File("Zorbin.ini"));
    again.Read(dir.File("Documents/"), dir.Path());
    EXPECT_EQ(again.NotLarger(), TProgramSettings::kNotLargerAlways);
}

}  // namespace
