/*
 * Tests how dialogs are dressed from pictures in the skin/Form folder under the program's folder.
 * ApplySkin walks a window's children and matches each object name to a picture file, ignoring
 * letter case and mapping names such as head_center to head_mid. Labels get pixmaps, and buttons
 * get style sheets with up, hover and pressed states. Unreadable files and a missing folder leave
 * controls as they were. TSkinDialog builds a frameless dialog whose frame pictures load only when
 * it is shown, and a piece without a file gets the picture from skin::DrawPicture. Drawn PNGs are
 * chosen at the screen's density, and a skin's own .bmp of the same name wins. ExeDirScope points
 * the program's folder at each test's temporary folder, since the skin folder is found from it.
 */
#include "dialogs/DialogSkin.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/AppPaths.h"
#include "dialogs/SkinDialog.h"
#include "support/TestSupport.h"
#include "widgets/SkinArt.h"

namespace {

// This writes a 4x4 picture of one colour. A failed ASSERT here ends only this helper, so the
// calling test keeps running.
void SavePicture(const QString& fileName, const char* format, QColor color) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(fileName, format)) << fileName.toStdString();
}

// The pictures are solid, so the top-left pixel identifies which file a label received.
QRgb CornerColor(const QLabel* label) { return label->pixmap().toImage().pixel(0, 0); }

// Points the program's folder at a temporary one for one test.
class ExeDirScope {
public:
    // The current folder is saved before being replaced, so the destructor restores it even when
    // an ASSERT leaves the test early.
    explicit ExeDirScope(const QString& dir) : old_(AppPaths::Instance().ExeDir()) {
        AppPaths::Instance().SetExeDir(dir);
    }
    ~ExeDirScope() { AppPaths::Instance().SetExeDir(old_); }

private:
    QString old_;
};

}  // namespace

// Control names and file names differ in case, and frame names map to files: head_center to
// head_mid, Head_left to HEAD_LEFT.BMP, imgLogo to Logo.png.
TEST(DialogSkin, LoadsFramePicturesAndButtonStatesByControlName) {
    testsupport::TempDir dir(true);
    const QString form = dir.File("skin/Form/");
    ASSERT_TRUE(QDir().mkpath(form));
    SavePicture(form + "head_mid.bmp", "BMP", Qt::red);
    SavePicture(form + "HEAD_LEFT.BMP", "BMP", Qt::blue);  // file names differ in letter case
    SavePicture(form + "Logo.png", "PNG", Qt::green);
    SavePicture(form + "btn_up.bmp", "BMP", Qt::gray);
    SavePicture(form + "btn_Hot.bmp", "BMP", Qt::white);
    {
        // A text file under a .bmp name fails to load, so top_Center must keep its empty pixmap.
        QFile broken(form + "top_mid.bmp");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    // The folder is redirected after the pictures exist and before ApplySkin looks for them.
    ExeDirScope scope(dir.Path());

    QWidget window;
    // Each label is parented to window, which deletes it when the test ends.
    auto label = [&window](const char* name) {
        auto* l = new QLabel(&window);
        l->setObjectName(name);
        return l;
    };
    QLabel* headCenter = label("head_center");
    QLabel* headLeft = label("Head_left");
    QLabel* topCenter = label("top_Center");
    QLabel* logo = label("imgLogo");
    QLabel* other = label("lblVersion");
    auto* ok = new QPushButton("OK", &window);
    ok->setObjectName("btnOK");
    auto* close = new QToolButton(&window);
    close->setObjectName("btnclose");

    ApplySkin(&window);

    EXPECT_EQ(CornerColor(headCenter), QColor(Qt::red).rgb());
    EXPECT_EQ(CornerColor(headLeft), QColor(Qt::blue).rgb());
    EXPECT_EQ(CornerColor(logo), QColor(Qt::green).rgb());
    EXPECT_TRUE(topCenter->pixmap().isNull());  // unreadable picture: control untouched
    EXPECT_TRUE(other->pixmap().isNull());
    // btn_up gives the plain state and btn_Hot the :hover rule; with no btn_down there is no
    // :pressed rule.
    EXPECT_TRUE(ok->styleSheet().contains("btn_up.bmp")) << ok->styleSheet().toStdString();
    EXPECT_TRUE(ok->styleSheet().contains(":hover")) << ok->styleSheet().toStdString();
    EXPECT_FALSE(ok->styleSheet().contains(":pressed"));  // no btn_down picture
    EXPECT_TRUE(close->styleSheet().isEmpty());           // no close pictures at all

    // An empty result is returned both for a frame piece with no file and for an unrelated
    // control; a found file comes back as its full path whatever the name's case.
    EXPECT_EQ(SkinPictureFor("BOTTOM_CENTER"), QString());  // frame piece without a picture
    EXPECT_EQ(SkinPictureFor("lblVersion"), QString());
    EXPECT_EQ(SkinPictureFor("Head_Center"), form + "head_mid.bmp");
}

// The temporary folder has no skin folder at all, and a null window must be accepted without
// effect.
TEST(DialogSkin, WithoutSkinFolder_NothingChanges) {
    testsupport::TempDir dir;
    ExeDirScope scope(dir.Path());
    QWidget window;
    auto* logo = new QLabel(&window);
    logo->setObjectName("imglogo");
    auto* ok = new QPushButton(&window);
    ok->setObjectName("btnok");
    ApplySkin(&window);
    ApplySkin(nullptr);
    EXPECT_TRUE(logo->pixmap().isNull());
    EXPECT_TRUE(ok->styleSheet().isEmpty());
}

TEST(SkinDialog, FramePicturesLoadOnShowAndCloseButtonCancels) {
    testsupport::TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.File("skin/Form")));
    SavePicture(dir.File("skin/Form/head_mid.bmp"), "BMP", Qt::red);
    SavePicture(dir.File("skin/Form/bottom_mid.bmp"), "BMP", Qt::blue);
    ExeDirScope scope(dir.Path());

    // The caption appears both as the window title and in lblCaption.
    TSkinDialog dialog("Option", TSkinDialog::DialogCorner);
    dialog.resize(300, 200);
    EXPECT_EQ(dialog.windowTitle(), "Option");
    EXPECT_EQ(dialog.lblCaption->text(), "Option");
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.Head_Center->pixmap().isNull());  // pictures come with showing

    dialog.show();
    // Head_Center and bottom_center take the saved files; Head_left has none and falls back to the
    // drawn picture.
    EXPECT_EQ(CornerColor(dialog.Head_Center), QColor(Qt::red).rgb());
    EXPECT_EQ(CornerColor(dialog.bottom_center), QColor(Qt::blue).rgb());
    // A piece without a file shows the picture drawn in code.
    EXPECT_EQ(dialog.Head_left->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              skin::DrawPicture("head_Left", 1).convertToFormat(QImage::Format_ARGB32));
    // The stretched bottom piece spans the frame.
    EXPECT_EQ(dialog.bottom_center->width(), dialog.Client()->width());
    // Rounded corners: the outermost corner pixel is not part of the window.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    // The mask keeps the interior point while leaving out the corner pixel.
    EXPECT_TRUE(dialog.mask().contains(QPoint(150, 100)));

    // A click on the frame's close button hides the dialog and rejects it.
    QTest::mouseClick(dialog.btnclose, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The pictures the skin tool draws (<name>.png and <name>@2x.png) dress the frame; a skin's own
// .bmp of the same name wins; the picture of the screen's density is taken.
TEST(SkinDialog, DrawnPicturesDressTheFrameAtTheScreensDensity) {
    testsupport::TempDir dir;
    const QString form = dir.File("skin/Form/");
    ASSERT_TRUE(QDir().mkpath(form));
    for (const char* name : {"head_mid", "mid_left", "close_up", "close_hot", "close_down", "min_up"})
        for (int scale : {1, 2})
            ASSERT_TRUE(
                skin::DrawPicture(name, scale).save(form + name + (scale == 2 ? "@2x" : "") + ".png", "PNG"));
    // A .bmp named bottom_mid sits beside no drawn PNG, so the skin's own picture must be used.
    SavePicture(form + "bottom_mid.bmp", "BMP", Qt::blue);
    ExeDirScope scope(dir.Path());

    TSkinDialog dialog("Option", TSkinDialog::DialogCorner);
    // This button is added to the header after construction; it is still dressed, because pictures
    // are applied on show.
    auto* minimise = new QToolButton(dialog.Hearder);
    minimise->setObjectName("btnmin");
    minimise->setText("-");
    minimise->setToolTip("Minimize");
    dialog.resize(300, 200);
    dialog.show();
    // The expected scale follows the dialog's device pixel ratio, so the test holds on both normal
    // and high-density screens.
    const int scale = dialog.devicePixelRatioF() > 1 ? 2 : 1;
    const QString suffix = scale == 2 ? "@2x.png" : ".png";

    // The pixmap must carry the chosen density, so it is drawn at its logical size.
    EXPECT_EQ(dialog.Head_Center->pixmap().devicePixelRatio(), scale);
    EXPECT_EQ(dialog.Head_Center->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              skin::DrawPicture("head_mid", scale).convertToFormat(QImage::Format_ARGB32));
    // The drawn mid_left picture gives the left border a width of one pixel.
    EXPECT_EQ(dialog.Center_left->width(), 1);  // a hairline border
    EXPECT_EQ(CornerColor(dialog.bottom_center), QColor(Qt::blue).rgb());
    // Header buttons take their picture's size and carry their symbol in it.
    for (QToolButton* button : {dialog.btnclose, minimise}) {
        // Each header button is sized to its picture, drops its text and keeps an accessible name
        // in its place.
        EXPECT_EQ(button->size(), skin::kDialogButtonSize) << button->objectName().toStdString();
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_FALSE(button->accessibleName().isEmpty());
    }
    // The style sheet names the up, hot and down pictures with the suffix for the screen's
    // density.
    EXPECT_TRUE(dialog.btnclose->styleSheet().contains("close_up" + suffix));
    EXPECT_TRUE(dialog.btnclose->styleSheet().contains("close_hot" + suffix));
    EXPECT_TRUE(dialog.btnclose->styleSheet().contains("close_down" + suffix));
    EXPECT_TRUE(minimise->styleSheet().contains("min_up" + suffix));
    // Without min_hot, the minimise button gets no :hover rule.
    EXPECT_FALSE(minimise->styleSheet().contains(":hover"));  // no min_hot picture
}
