/*
 * Builds the about window as a fixed-size skinned dialog whose logo, product name, version and OK
 * button are stacked in one vertical layout. The version text is set each time the window is
 * shown, and the button appears and takes focus only when the dialog is enabled. A left click that
 * reaches the dialog closes it.
 */
#include "dialogs/AboutFrm.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/ProgramVersion.h"

namespace {

constexpr int ClientWidth = 380;
constexpr int ClientHeight = 220;

}  // namespace

TAboutfrm::TAboutfrm(QWidget* parent) : TSkinDialog(Caption, DialogCorner, parent) {
    setObjectName("Aboutfrm");
    setFixedSize(ClientWidth, ClientHeight);

    imglogo = new QLabel(Client());
    imglogo->setObjectName("imglogo");
    imglogo->setAlignment(Qt::AlignCenter);

    lblProduct = new QLabel("Halvane Zorbin", Client());
    lblProduct->setObjectName("lblProduct");
    lblProduct->setAlignment(Qt::AlignCenter);
    QFont productFont = lblProduct->font();
    // The product name is drawn at 1.8 times the label's own point size, for example 9 pt becomes
    // 16.2 pt.
    productFont.setPointSizeF(productFont.pointSizeF() * 1.8);
    productFont.setBold(true);
    lblProduct->setFont(productFont);

    lblVersion = new QLabel(Client());
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignCenter);

    btnOK = new QPushButton("OK", Client());
    btnOK->setObjectName("btnOK");
    btnOK->setAccessibleName("OK");
    btnOK->setDefault(true);
    btnOK->setMinimumWidth(80);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 16, 16, 14);
    body->addWidget(imglogo);
    // The two stretches keep the name and version centred between the logo and the button.
    body->addStretch();
    body->addWidget(lblProduct);
    body->addWidget(lblVersion);
    body->addStretch();
    body->addWidget(btnOK, 0, Qt::AlignHCenter);
}

QString TAboutfrm::VersionText() { return QStringLiteral("Version ") + ShortVersionText(); }

void TAboutfrm::showEvent(QShowEvent* event) {
    lblVersion->setText(VersionText());
    // The splash is shown disabled: it has nothing to press.
    btnOK->setVisible(isEnabled());
    TSkinDialog::showEvent(event);
    // Focus is set after the base show event, so the visible button gets it.
    if (isEnabled()) btnOK->setFocus();
}

void TAboutfrm::mousePressEvent(QMouseEvent* event) {
    // Children that do not take the click (the labels) pass it here: the whole picture closes.
    if (event->button() == Qt::LeftButton) {
        close();
        return;
    }
    // Other mouse buttons go to the dialog's usual handling.
    TSkinDialog::mousePressEvent(event);
}
