// The main window and the format chooser on the light and on the dark scheme: backgrounds follow
// the scheme, text stays readable, and the light scheme keeps its colours.
#include <QHeaderView>
#include <cmath>

#include "MainFrmTesting.h"
#include "app/filelist/FileListView.h"
#include "dialogs/AboutFrm.h"
#include "dialogs/DialogSkin.h"
#include "widgets/ColorScheme.h"
#include "widgets/SchemeFollower.h"
#include "widgets/SkinPicture.h"

namespace mainfrmtest {
namespace {

double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A picture of text: its background (the commonest colour) and its ink (the colour farthest from it).
struct TInks {
    QRgb Background = 0;
    QRgb Ink = 0;
};

TInks InksOf(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y) | 0xff000000];
    TInks inks;
    int most = 0;
    for (const auto& [colour, count] : counts)
        if (count > most) most = count, inks.Background = colour;
    double farthest = 0;
    for (const auto& [colour, count] : counts) {
        const double contrast = Contrast(colour, inks.Background);
        if (contrast > farthest) farthest = contrast, inks.Ink = colour;
    }
    return inks;
}

QImage Grab(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

struct TSchemeCase {
    const char* Name;
    TColorScheme Scheme;
    friend void PrintTo(const TSchemeCase& c, std::ostream* os) { *os << c.Name; }
};

class MainFrmSchemeTest : public MainFrmTest, public ::testing::WithParamInterface<TSchemeCase> {
protected:
    void BeforeWindow() override { ApplyColorScheme(GetParam().Scheme); }
    void TearDown() override {
        MainFrmTest::TearDown();
        ApplyColorScheme(TColorScheme::Light);
    }
    bool Dark() const { return GetParam().Scheme == TColorScheme::Dark; }

    // A background of the scheme: dark ones below 25% lightness, light ones above 85%.
    void ExpectSchemeBackground(QRgb colour, const char* where) const {
        const int lightness = QColor(colour).lightness();
        if (Dark())
            EXPECT_LT(lightness, 64) << where << " " << QColor(colour).name().toStdString();
        else
            EXPECT_GT(lightness, 217) << where << " " << QColor(colour).name().toStdString();
    }
    // Readable text of the scheme: light ink on dark, dark ink on light, contrast of at least 4.5.
    void ExpectReadable(QWidget* w, const char* where) const {
        const TInks inks = InksOf(Grab(w));
        ExpectSchemeBackground(inks.Background, where);
        EXPECT_GE(Contrast(inks.Ink, inks.Background), 4.5) << where;
        EXPECT_EQ(Luminance(inks.Ink) > Luminance(inks.Background), Dark()) << where;
    }
};

TEST_P(MainFrmSchemeTest, WindowsFollowTheSchemeAndKeepTextReadable) {
    EXPECT_EQ(CurrentColorScheme(), GetParam().Scheme);
    AddFiles({Clip5s()});
    SelectRows({0});
    ASSERT_TRUE(WaitFor([&] { return frm->lblFileName->text() != "Zorbin"; }, 10000));
    QApplication::processEvents();

    // The bands the window paints itself.
    const QImage window = Grab(frm.get());
    const int x = 6;
    const QRgb menuBand = window.pixel(window.width() - 6, TMainFrm::TitleBarHeight + 3);
    const QRgb operationBand =
        window.pixel(window.width() - 6, TMainFrm::TitleBarHeight + TMainFrm::MenuBarHeight + 6);
    const QRgb bottomBand = window.pixel(x, window.height() - TMainFrm::BottomBandHeight / 2);
    ExpectSchemeBackground(menuBand, "menu band");
    ExpectSchemeBackground(operationBand, "operation band");
    ExpectSchemeBackground(bottomBand, "bottom band");
    if (!Dark()) {
        // The light scheme is the window as it always was.
        EXPECT_EQ(QColor(menuBand), QColor(0xfa, 0xfb, 0xfd));
        EXPECT_EQ(QColor(operationBand), QColor(Qt::white));
        EXPECT_EQ(QColor(bottomBand), QColor(0xfa, 0xfb, 0xfd));
    }

    ExpectReadable(frm->lblFileName, "file name");
    ExpectReadable(frm->btnDir, "output folder");
    ExpectReadable(frm->VSTFile->header(), "list header");
    // The file list's row, not selected.
    frm->List().ClearSelection();
    QApplication::processEvents();
    QWidget* rows = frm->VSTFile->viewport();
    const QRect row = frm->VSTFile->visualRect(Row(0));
    ExpectReadable(rows, "file list");
    EXPECT_FALSE(row.isEmpty());

    // The skin's pictures of the scheme: the list header band.
    const QImage head = LoadSkinPicture("ListHead", 1).toImage();
    ASSERT_FALSE(head.isNull());
    ExpectSchemeBackground(head.pixel(head.width() / 2, head.height() / 2), "list head picture");

    // The format chooser: the tile area and a tile's caption.
    TformatFrm* chooser = OpenChooser(*frm);
    ASSERT_NE(chooser, nullptr);
    QApplication::processEvents();
    ExpectReadable(chooser->lvFormat->viewport(), "format tiles");
    chooser->close();
}

INSTANTIATE_TEST_SUITE_P(Schemes, MainFrmSchemeTest,
                         ::testing::Values(TSchemeCase{"Light", TColorScheme::Light},
                                           TSchemeCase{"Dark", TColorScheme::Dark}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The desktop's wish as the program reads it; the variable wins over what the desktop says.
TEST(ColorScheme, VariableForcesTheScheme) {
    struct TCase {
        const char* Value;
        TColorScheme Expected;
    };
    const TCase cases[] = {{"dark", TColorScheme::Dark},
                           {" Dark\n", TColorScheme::Dark},
                           {"light", TColorScheme::Light},
                           {"LIGHT", TColorScheme::Light}};
    for (const TCase& c : cases) {
        qputenv("ZORBIN_COLOR_SCHEME", c.Value);
        EXPECT_EQ(DesktopColorScheme(), c.Expected) << c.Value;
    }
    qunsetenv("ZORBIN_COLOR_SCHEME");
}

// Going dark and back again: the style sheets swap every light colour, and light restores them.
TEST(ColorScheme, StyleSheetsSwapColoursOnlyWhenDark) {
    const QString light = "#a QPushButton { background: white; color: #1F2937; border: 1px solid #c9d1dd; }";
    ApplyColorScheme(TColorScheme::Dark);
    const QString dark = SchemeStyleSheet(light);
    ApplyColorScheme(TColorScheme::Light);
    EXPECT_EQ(SchemeStyleSheet(light), light);
    EXPECT_EQ(dark, "#a QPushButton { background: #1b2029; color: #e5e7eb; border: 1px solid #3f4756; }");
    EXPECT_EQ(CurrentColorScheme(), TColorScheme::Light);
}

// The desktop turning dark while the program runs, and light again: the main window and an open
// dialog follow at once, through the entry point the desktop's signal calls.
class SchemeChangeTest : public MainFrmTest {
protected:
    void TearDown() override {
        MainFrmTest::TearDown();
        qunsetenv("ZORBIN_COLOR_SCHEME");
        ApplyColorScheme(TColorScheme::Light);
    }
};

TEST_F(SchemeChangeTest, OpenWindowsFollowTheDesktopWhileRunning) {
    AddFiles({Clip5s()});
    SelectRows({0});
    ASSERT_TRUE(WaitFor([&] { return frm->lblFileName->text() != "Zorbin"; }, 10000));
    TAboutfrm about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    TSchemeFollower follower;
    follower.Restyle = [](TColorScheme) { ApplySkinToOpenDialogs(); };

    const struct {
        TColorScheme Scheme;
        bool Dark;
    } steps[] = {{TColorScheme::Dark, true}, {TColorScheme::Light, false}};
    for (const auto& step : steps) {
        follower.Follow(step.Scheme);
        QApplication::processEvents();
        EXPECT_EQ(CurrentColorScheme(), step.Scheme);
        const QImage window = Grab(frm.get());
        const QRgb menuBand = window.pixel(window.width() - 6, TMainFrm::TitleBarHeight + 3);
        EXPECT_EQ(QColor(menuBand).lightness() < 64, step.Dark) << QColor(menuBand).name().toStdString();
        // The window's style sheet and the list header's skin picture changed with it.
        for (QWidget* w :
             {static_cast<QWidget*>(frm->lblFileName), static_cast<QWidget*>(frm->VSTFile->header())}) {
            const TInks inks = InksOf(Grab(w));
            EXPECT_EQ(QColor(inks.Background).lightness() < 64, step.Dark) << w->objectName().toStdString();
            EXPECT_EQ(Luminance(inks.Ink) > Luminance(inks.Background), step.Dark)
                << w->objectName().toStdString();
            EXPECT_GE(Contrast(inks.Ink, inks.Background), 4.5) << w->objectName().toStdString();
        }
        const QImage dialog = Grab(about.Client());
        EXPECT_EQ(QColor(dialog.pixel(3, 3)).lightness() < 64, step.Dark) << "the open dialog";
    }

    // A scheme the user forced stays whatever the desktop says.
    qputenv("ZORBIN_COLOR_SCHEME", "light");
    follower.Follow(TColorScheme::Dark);
    EXPECT_EQ(CurrentColorScheme(), TColorScheme::Light);
}

}  // namespace
}  // namespace mainfrmtest
