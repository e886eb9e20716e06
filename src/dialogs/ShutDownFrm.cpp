/*
 * Runs the shutdown countdown. Each show resets the count and starts a one-second timer, and each
 * Tick lowers the number in the label. The last tick or the Shut Down button hands the request to
 * the IShutdownRequest once. The answer returns through a callback guarded by a QPointer, because
 * the window may be gone by then.
 */
#include "dialogs/ShutDownFrm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "dialogs/ShutdownRequest.h"

namespace {

constexpr int TickMilliseconds = 1000;

}  // namespace

TShutDownFrm::TShutDownFrm(IShutdownRequest& shutdown, QWidget* parent)
    : TSkinDialog(Caption, MessageCorner, parent), shutdown_(shutdown) {
    setObjectName("ShutDownFrm");

    lblInfo = new QLabel(Client());
    lblInfo->setObjectName("lblInfo");
    lblInfo->setAlignment(Qt::AlignCenter);
    btnShutDown = new QPushButton("Shut Down", Client());
    btnShutDown->setObjectName("btnShutDown");
    btncancel = new QPushButton("Cancel", Client());
    btncancel->setObjectName("btncancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnShutDown);
    buttons->addWidget(btncancel);
    buttons->addStretch();
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 20, 16, 14);
    body->addWidget(lblInfo);
    body->addStretch();
    body->addLayout(buttons);
    resize(360, 150);

    tmrCountdown = new QTimer(this);
    tmrCountdown->setInterval(TickMilliseconds);
    connect(tmrCountdown, &QTimer::timeout, this, &TShutDownFrm::Tick);
    connect(btnShutDown, &QPushButton::clicked, this, &TShutDownFrm::RequestShutdown);
    connect(btncancel, &QPushButton::clicked, this, &QDialog::reject);
    // However the window ends, the countdown must not run on behind it.
    connect(this, &QDialog::finished, tmrCountdown, &QTimer::stop);
}

QString TShutDownFrm::CountdownText(int seconds) {
    return QString::asprintf("Your computer will shut down after %d seconds.", seconds);
}

void TShutDownFrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // Reset on every show, so a reopened window counts from the full CountdownSeconds again.
    ticks_ = 0;
    lblInfo->setText(CountdownText(CountdownSeconds));
    btnShutDown->setFocus();
    tmrCountdown->start();
}

void TShutDownFrm::Tick() {
    // Ticks after the count is spent do nothing. Example: the 30th tick sets ticks_ to 30, the
    // label reads 0 seconds, and only then is the request made.
    if (ticks_ >= CountdownSeconds) return;
    ++ticks_;
    lblInfo->setText(CountdownText(CountdownSeconds - ticks_));
    if (ticks_ == CountdownSeconds) {
        tmrCountdown->stop();
        RequestShutdown();
    }
}

void TShutDownFrm::RequestShutdown() {
    // The final tick and the button both lead here; requested_ makes sure the system is asked at
    // most once per window.
    if (requested_) return;
    requested_ = true;
    tmrCountdown->stop();
    btnShutDown->setEnabled(false);
    const QPointer<TShutDownFrm> self(this);
    shutdown_.RequestShutdown([self](bool accepted) {
        if (self) self->Answered(accepted);
    });
}

void TShutDownFrm::Answered(bool accepted) {
    // Accepted: the system is going down; the window stays until then.
    if (accepted || !isVisible()) return;
    // Set before reject() so that whatever reacts to the window ending can already read Refused().
    refused_ = true;
    reject();
}
