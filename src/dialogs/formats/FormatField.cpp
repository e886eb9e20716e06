/*
 * Implements the format field and the main window's format box. TFormatField lines up three
 * buttons, sends each of their clicks out as ChooserWanted, and emits TextChanged on every SetText
 * call. TFormatBox lets a left click open the chooser through OpenChooser and lets only the
 * list-opening keys through. It emits FormatPicked only for activations while its own list is
 * open, which listOpen_ and listShown_ track across the list's close.
 */
#include "dialogs/formats/FormatField.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "widgets/SkinArt.h"

TFormatField::TFormatField(const QString& objectName, QWidget* parent) : QFrame(parent) {
    setObjectName(objectName);
    setAccessibleName("Output format");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, skin::Base);
    setPalette(p);
    setFixedHeight(32);

    btnbmpGroup = new QToolButton(this);
    btnbmpGroup->setObjectName("btnbmpGroup");
    btnbmpGroup->setAccessibleName("Format group");
    btnbmpGroup->setAutoRaise(true);
    btnbmpGroup->setIconSize(QSize(20, 20));
    btnCaption = new QPushButton(this);
    btnCaption->setObjectName("btnCaption");
    btnCaption->setAccessibleName("Format name");
    btnCaption->setFlat(true);
    btnCaption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    btnCaption->setStyleSheet("QPushButton { text-align: left; border: none; padding-left: 2px; }");
    btnDropDown = new QToolButton(this);
    btnDropDown->setObjectName("btnDropDown");
    btnDropDown->setAccessibleName("Choose format");
    btnDropDown->setToolTip("Choose format");
    btnDropDown->setArrowType(Qt::DownArrow);
    btnDropDown->setAutoRaise(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(2);
    row->addWidget(btnbmpGroup);
    row->addWidget(btnCaption, 1);
    row->addWidget(btnDropDown);

    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{btnbmpGroup, btnCaption, btnDropDown})
        connect(button, &QAbstractButton::clicked, this, &TFormatField::ChooserWanted);
}

void TFormatField::SetText(const QString& name) {
    // The blank alternates from call to call. SetText("MP4") twice gives "MP4" and then "MP4 ",
    // and a third call gives "MP4" again, so the text differs every time.
    text_ = name == text_ ? name + ' ' : name;
    btnCaption->setText(text_);
    // The hint leaves out the appended blank.
    btnCaption->setToolTip(text_.trimmed());
    emit TextChanged(text_);
}

void TFormatField::SetGroupPicture(const QImage& picture) {
    btnbmpGroup->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}

TFormatBox::TFormatBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int item) {
        // Activations while the list is closed are not picks, so they are dropped.
        if (listOpen_ && item >= 0) emit FormatPicked(itemData(item).toInt());
    });
}

void TFormatBox::mousePressEvent(QMouseEvent* event) {
    // Without OpenChooser, the base class handles the click and opens the box's own list. The
    // focus is set here because the base handler is skipped.
    if (event->button() == Qt::LeftButton && OpenChooser) {
        setFocus(Qt::MouseFocusReason);
        event->accept();
        OpenChooser();
        return;
    }
    QComboBox::mousePressEvent(event);
}

void TFormatBox::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    const int key = event->key();
    const bool opensList =
        key == Qt::Key_F4 || key == Qt::Key_Space || (alt && (key == Qt::Key_Down || key == Qt::Key_Up));
    if (opensList) {
        showPopup();
        event->accept();
        return;
    }
    // Arrows, Home/End, Page keys and letters would pick a neighbouring format.
    event->ignore();
}

// An ignored wheel event goes on to the parent widget, so scrolling over the box never changes the
// format.
void TFormatBox::wheelEvent(QWheelEvent* event) { event->ignore(); }

// Letters typed through an input method would search the list as typed keys do.
void TFormatBox::inputMethodEvent(QInputMethodEvent* event) { event->ignore(); }

void TFormatBox::showPopup() {
    // Each opening is counted, so hidePopup can tell a close that was followed by a new opening
    // from one that was not.
    listOpen_ = true;
    ++listShown_;
    QComboBox::showPopup();
}

void TFormatBox::hidePopup() {
    QComboBox::hidePopup();
    // The list hides before it reports the picked item: let that report through first. A list
    // opened again meanwhile stays open.
    const int shown = listShown_;
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            // Example: the list closed when listShown_ was 3 and was reopened before this runs.
            // listShown_ is now 4, so listOpen_ stays true.
            if (listShown_ == shown) listOpen_ = false;
        },
        Qt::QueuedConnection);
}
