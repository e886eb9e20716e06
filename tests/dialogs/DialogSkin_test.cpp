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

namespace {

void SavePicture(const QString& fileName, const char* format, QColor color) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(fileName, format)) << fileName.toStdString();
}

QRgb CornerColor(const QLabel* label) { return label->pixmap().toImage().pixel(0, 0); }

// Points the program's folder at a temporary one for one test.
class ExeDirScope {
public:
    explicit ExeDirScope(const QString& dir) : old_(AppPaths::Instance().ExeDir()) {
        AppPaths::Instance().SetExeDir(dir);
    }
    ~ExeDirScope() { AppPaths::Instance().SetExeDir(old_); }

private:
    QString old_;
};

}  // namespace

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
        QFile broken(form + "top_mid.bmp");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
    }
    ExeDirScope scope(dir.Path());

    QWidget window;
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
    EXPECT_TRUE(ok->styleSheet().contains("btn_up.bmp")) << ok->styleSheet().toStdString();
    EXPECT_TRUE(ok->styleSheet().contains(":hover")) << ok->styleSheet().toStdString();
    EXPECT_FALSE(ok->styleSheet().contains(":pressed"));  // no btn_down picture
    EXPECT_TRUE(close->styleSheet().isEmpty());           // no close pictures at all

    EXPECT_EQ(SkinPictureFor("BOTTOM_CENTER"), QString());  // frame piece without a picture
    EXPECT_EQ(SkinPictureFor("lblVersion"), QString());
    EXPECT_EQ(SkinPictureFor("Head_Center"), form + "head_mid.bmp");
}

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

    TSkinDialog dialog("Option", TSkinDialog::DialogCorner);
    dialog.resize(300, 200);
    EXPECT_EQ(dialog.windowTitle(), "Option");
    EXPECT_EQ(dialog.lblCaption->text(), "Option");
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.Head_Center->pixmap().isNull());  // pictures come with showing

    dialog.show();
    EXPECT_EQ(CornerColor(dialog.Head_Center), QColor(Qt::red).rgb());
    EXPECT_EQ(CornerColor(dialog.bottom_center), QColor(Qt::blue).rgb());
    EXPECT_TRUE(dialog.Head_left->pixmap().isNull());
    // The stretched bottom piece spans the frame.
    EXPECT_EQ(dialog.bottom_center->width(), dialog.Client()->width());
    // Rounded corners: the outermost corner pixel is not part of the window.
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(150, 100)));

    QTest::mouseClick(dialog.btnclose, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}
