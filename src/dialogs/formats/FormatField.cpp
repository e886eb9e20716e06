#include "dialogs/formats/FormatField.h"

#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

TFormatField::TFormatField(const QString& objectName, QWidget* parent) : QFrame(parent) {
    setObjectName(objectName);
    setAccessibleName("Output format");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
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
    text_ = name == text_ ? name + ' ' : name;
    btnCaption->setText(text_);
    btnCaption->setToolTip(text_.trimmed());
    emit TextChanged(text_);
}

void TFormatField::SetGroupPicture(const QImage& picture) {
    btnbmpGroup->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}
