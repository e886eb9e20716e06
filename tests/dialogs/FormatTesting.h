#pragma once

// Shared pieces of the format windows' tests: a profile state on temporary copies of the shipped
// catalogue, a chooser owner that records what it is asked, and a catcher for message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <memory>

#include "common/AppPaths.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/formats/FormatChooserOwner.h"
#include "dialogs/formats/UserformatFrm.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace formattest {

// The shipped catalogue copied into a temporary folder (never written in place), with the user
// formats and remembered settings beside it; the icons come from the build's data folder.
struct TCatalogueCopy {
    testsupport::TempDir Dir{true};
    TProfileFiles Files;

    TCatalogueCopy() {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        Files.Catalogue = Dir.File("Format.dat");
        Files.Groups = Dir.File("Group.dat");
        Files.UserFormats = Dir.File("UserFormat.dat");
        Files.Defaults = Dir.File("FormatDefault.ini");
        for (const QString& name : {QStringLiteral("Format.dat"), QStringLiteral("Group.dat")})
            EXPECT_TRUE(QFile::copy(testsupport::DataDir() + "/" + name, Dir.File(name)))
                << name.toStdString();
    }

    // A state as the program has it after start-up.
    std::unique_ptr<TProfileState> Load() const {
        auto state = std::make_unique<TProfileState>(Files);
        QStringList errors;
        EXPECT_TRUE(state->LoadProfiles(&errors)) << errors.join('\n').toStdString();
        return state;
    }
};

// A list entry as a probed file would give it.
inline TFileOption Entry(const QString& name, const QString& sourceSize = "320x240") {
    TFileOption entry;
    entry.FileName = "/media/" + name;
    entry.SourceResolution = sourceSize;
    entry.Resolution = sourceSize;
    entry.SourceVideoBitRate = 500;
    entry.Duration = 3000000;
    return entry;
}

// A window with a format field and its drop-down button that owns a chooser in tests.
class TTestOwner : public QWidget, public IFormatChooserOwner {
public:
    TTestOwner() {
        field = new QLineEdit(this);
        dropDown = new QToolButton(this);
        auto* row = new QHBoxLayout(this);
        row->addWidget(field);
        row->addWidget(dropDown);
        resize(300, 40);
    }
    QWidget* FormatField() const override { return field; }
    QWidget* DropDownButton() const override { return dropDown; }
    QString UsedFormatIds() const override { return usedIds; }
    void FormatChosen() override { calls << "chosen"; }
    void FormatDeleted(int id) override { calls << QString("deleted %1").arg(id); }
    void CurrentFormatReset(int deletedId) override { calls << QString("reset %1").arg(deletedId); }

    QLineEdit* field = nullptr;
    QToolButton* dropDown = nullptr;
    QString usedIds;
    QStringList calls;
};

// Answers every message box with OK while it lives, and keeps their texts.
class TMessageCatcher {
public:
    TMessageCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts << box->lblMessage->text().split('\n').join("");
            box->btnok->click();
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Sends a mouse move to a widget (hover without a real pointer).
inline void MoveMouse(QWidget* widget, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline void Click(QWidget* widget, const QPoint& pos) {
    MoveMouse(widget, pos);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos);
}

// Moves the pointer over a point of a widget as the window system reports it: to the widget's
// window, which routes the move, and the enter and leave it implies, to the widget under it.
inline void PointAt(QWidget* widget, const QPoint& pos) {
    QWindow* window = widget->window()->windowHandle();
    QTest::mouseMove(window, window->mapFromGlobal(widget->mapToGlobal(pos)));
}

inline void ClickAt(QWidget* widget, const QPoint& pos) {
    PointAt(widget, pos);
    QWindow* window = widget->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      window->mapFromGlobal(widget->mapToGlobal(pos)));
}

// Replaces an editable box's text by typing it.
inline void TypeInto(QComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(box->lineEdit(), text);
}

// Chooses an item of a box as a click in its list does.
inline void PickItem(QComboBox* box, const QString& item) {
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Fills the "Add to User Defined" window once it is up, and saves.
inline void AnswerUserFormat(const QString& name, const QString& description) {
    auto* frm = qobject_cast<TUserformatfrm*>(QApplication::activeModalWidget());
    if (!frm) {
        QTimer::singleShot(10, [=] { AnswerUserFormat(name, description); });
        return;
    }
    frm->edtName->setText(name);
    frm->edtDesc->setText(description);
    frm->btnOK->click();
}

}  // namespace formattest
