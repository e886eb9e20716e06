// The edit and clip windows on whatever screen the test runs on (its ctest entries give it a
// 1024x700 one and a 1600x1000 one at scale 2): each fits the screen's free area
// without scrolling, OK and Cancel in view, the pictures shrink keeping their shape, and a crop
// dragged on a smaller picture still reads in source pixels.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "ClipTesting.h"
#include "base/media/MediaLibraries.h"
#include "editing/AreaEditor.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/PreviewPanel.h"
#include "editing/edit/WaterMarkFiles.h"
#include "profiles/ApplyOptions.h"
#include "support/ScriptedDesktop.h"

namespace {

using cliptest::WaitFor;

// Where window fails to fit, empty when it fits with OK and Cancel shown inside it.
QString Misfit(QWidget* window) {
    const QRect free = window->screen()->availableGeometry();
    if (!free.contains(window->frameGeometry()))
        return QStringLiteral("%1x%2 outside the free area %3x%4")
            .arg(window->width())
            .arg(window->height())
            .arg(free.width())
            .arg(free.height());
    if (window->findChild<QScrollArea*>("ClientScroll")) return "scrolls";
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() != "OK" && button->text() != "Cancel") continue;
        if (!button->isVisible() ||
            !window->rect().contains(QRect(button->mapTo(window, QPoint()), button->size())))
            return button->text() + " out of view";
    }
    return {};
}

bool KeepsShape(QSize shown, QSize design) {
    return std::abs(double(shown.width()) / shown.height() - double(design.width()) / design.height()) < 0.02;
}

// Whether the window had to give way on this screen.
bool Squeezed(QWidget* window, int naturalHeight) {
    return window->screen()->availableGeometry().height() < naturalHeight;
}

class EditorsFitTest : public cliptest::ClipWindowTest {
protected:
    void SetUp() override {
        ClipWindowTest::SetUp();
        ASSERT_TRUE(LoadMediaLibraries(AppPaths::Instance().LibAVDir(), nullptr));
    }
    void TearDown() override {
        edit.reset();
        ClipWindowTest::TearDown();
    }

    // 1 s of 640x480 pictures.
    static QString Clip640() {
        return testsupport::Fixture("fit_640x480.mkv",
                                    {"-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=1", "-c:v",
                                     "ffv1", "-pix_fmt", "yuv420p"});
    }

    void OpenEdit() {
        entry.Reset(false);
        entry.FileName = Clip640();
        entry.SourceResolution = entry.Resolution = "640x480";
        edit = std::make_unique<TEditFrm>(entry, player, renderer, desktop, nullptr);
        edit->ShowMessage = [](const QString&) {};
        edit->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
        ASSERT_TRUE(WaitFor([this] { return edit->Preview().HasPicture(); }));
        if (edit->PlayerBase().IsPlaying()) QTest::mouseClick(edit->PlayerBase().btnPause, Qt::LeftButton);
    }

    void DragRightEdge(TAreaEditor* editor, int dx) {
        const QPoint from(editor->width() - 2, editor->height() / 2);
        QTest::mousePress(editor, Qt::LeftButton, {}, from);
        const QPoint start = editor->pos() + from;
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(editor, start + QPoint(dx * step / 4, 0) - editor->pos());
        QTest::mouseRelease(editor, Qt::LeftButton, {}, start + QPoint(dx, 0) - editor->pos());
    }

    TFileOption entry;
    testsupport::TempDir work;
    TWaterMarkFiles renderer{work.Path()};
    TScriptedDesktop desktop;
    std::unique_ptr<TEditFrm> edit;
};

}  // namespace

TEST_F(EditorsFitTest, EditWindowFitsWithScaledPreviewsAndCropStillReadsSourcePixels) {
    OpenEdit();
    EXPECT_EQ(Misfit(edit.get()), "");
    const QSize design(kPreviewBoxWidth, kPreviewBoxHeight);
    for (TPreviewPanel* panel : {edit->imgInput, edit->imgOutput}) {
        EXPECT_TRUE(KeepsShape(panel->size(), design)) << panel->width() << "x" << panel->height();
        if (Squeezed(edit.get(), edit->sizeHint().height())) {
            EXPECT_LT(panel->height(), design.height());
        } else {
            EXPECT_EQ(panel->size(), design) << "the window opens at its design size where it fits";
        }
    }
    // The 640x480 source fills 320 of the box's 360 columns; half of it is 160 box pixels, shown at
    // the panel's scale. A drag there must still crop half the source.
    const double scale = edit->imgInput->Scale();
    DragRightEdge(edit->CropEditor, -static_cast<int>(std::lround(160 * scale)));
    EXPECT_TRUE(edit->CropOn());
    EXPECT_EQ(edit->CropRect().Left, 0);
    EXPECT_NEAR(edit->CropRect().Right, 320, 2 / scale + 2);
    EXPECT_EQ(edit->CropRect().Bottom, 480);
    EXPECT_EQ(edit->edtWidth->value(), edit->CropRect().Width());
    // Back to the picture's edge: the whole picture, whatever the rounding of the smaller panel.
    DragRightEdge(edit->CropEditor, edit->imgInput->width());
    EXPECT_FALSE(edit->CropOn());

    // The pictures follow the window; the crop stays on the same part of the picture.
    edit->edtWidth->setValue(320);
    const QRect before = edit->CropEditor->geometry();
    const QSize panel = edit->imgInput->size();
    edit->resize(edit->width(), edit->height() - 60);
    QCoreApplication::processEvents();
    EXPECT_LT(edit->imgInput->height(), panel.height());
    EXPECT_TRUE(KeepsShape(edit->imgInput->size(), design));
    EXPECT_LT(edit->CropEditor->width(), before.width());
    EXPECT_EQ(edit->CropRect().Width(), 320) << "resizing changes nothing of the user's crop";
    EXPECT_EQ(Misfit(edit.get()), "");
    edit->resize(edit->width(), edit->height() + 40);
    QCoreApplication::processEvents();
    EXPECT_GT(edit->imgInput->height(), panel.height() - 60);
    EXPECT_NEAR(edit->CropEditor->width() / edit->imgInput->Scale(), 160, 2);
}

TEST_F(EditorsFitTest, ClipWindowFitsWithItsPictureShrunk) {
    ASSERT_TRUE(OpenWindow(AddFile(cliptest::TwentySeconds(), 20 * cliptest::S)));
    EXPECT_EQ(Misfit(frm.get()), "");
    QWidget* preview = frm->Base->Perview;
    if (Squeezed(frm.get(), 583)) {
        EXPECT_LT(preview->height(), 244);
    }
    const int height = preview->height();
    const int less = std::min(40, (height - preview->parentWidget()->minimumHeight()) / 2);
    ASSERT_GT(less, 0);
    frm->resize(frm->width(), frm->height() - less);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->height(), height - less) << "the picture gives way, the list and buttons keep theirs";
    EXPECT_EQ(Misfit(frm.get()), "");
}
