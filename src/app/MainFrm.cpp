#include "app/MainFrm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

#include "base/HalvLog.h"
#include "base/media/MediaLibraries.h"
#include "common/AppPaths.h"
#include "common/Rounding.h"

namespace {

// The smallest screen that takes the window at its design size (frame included).
constexpr int MinScreenWidth = 956;
constexpr int MinScreenHeight = 632;
const QColor TitleColor(0x2b, 0x4f, 0x7e);
const QColor BodyColor(0xee, 0xf2, 0xf7);

}  // namespace

TMainFrm::TMainFrm(TMediaLibraryLoader loader, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), loadLibraries_(std::move(loader)) {
    setObjectName("MainFrm");
    resize(ClientWidth, ClientHeight);

    pnlTitle = new QWidget(this);
    pnlTitle->setObjectName("pnlTitle");
    pnlTitle->setFixedHeight(TitleBarHeight);
    pnlTitle->installEventFilter(this);

    lblTitle = new QLabel(pnlTitle);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setStyleSheet("color: white; font-weight: bold;");
    // The title band moves the window, the label included.
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

    btnMin = new QToolButton(pnlTitle);
    btnMin->setObjectName("btnMin");
    btnMin->setText(QString::fromUtf8("\xe2\x80\x93"));
    btnMin->setToolTip("Minimize");
    btnMin->setAutoRaise(true);
    connect(btnMin, &QToolButton::clicked, this, &QWidget::showMinimized);

    btnClose = new QToolButton(pnlTitle);
    btnClose->setObjectName("btnClose");
    btnClose->setText(QString::fromUtf8("\xc3\x97"));
    btnClose->setToolTip("Close");
    btnClose->setAutoRaise(true);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);

    auto* title = new QHBoxLayout(pnlTitle);
    title->setContentsMargins(10, 0, 4, 0);
    title->addWidget(lblTitle);
    title->addStretch();
    title->addWidget(btnMin);
    title->addWidget(btnClose);

    // A run that ends without the window being closed (the session ends) still gets the close step.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (closed_) return;
        closed_ = true;
        FormClose();
    });

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(pnlTitle);
    frame->addStretch();
}

TMainFrm::TMainFrm(QWidget* parent) : TMainFrm(LoadMediaLibraries, parent) {}

bool TMainFrm::FormCreate() {
    lblTitle->setText(ProductTitle);
    setWindowTitle(ProductTitle);

    const QString libraryFolder = AppPaths::Instance().LibAVDir();
    QString error;
    if (!loadLibraries_(libraryFolder, &error)) {
        QMessageBox box(QMessageBox::Critical, "Error", error, QMessageBox::Ok);
        // The splash stays on top until the create step ends; the message must not hide behind it.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
        LogError(error);
        return false;
    }

    // Rendered watermark pictures are kept under the temporary folder.
    tempFolder_ = WithTrailingSlash(QDir::tempPath());
    return true;
}

QSize TMainFrm::ShowSize(const QSize& screenSize) {
    if (screenSize.width() < MinScreenWidth || screenSize.height() < MinScreenHeight) {
        return QSize(static_cast<int>(RoundHalfEven(screenSize.width() * 0.9)),
                     static_cast<int>(RoundHalfEven(screenSize.height() * 0.9)));
    }
    return QSize(ClientWidth, ClientHeight);
}

void TMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TMainFrm::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(ShowSize(screen->size()));
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    QWidget::closeEvent(event);
}

void TMainFrm::FormClose() {
    // Saving the catalogue's hidden flags and the remembered settings, stopping the preview,
    // emptying the watermark work folders and stopping the update thread join here as those
    // parts arrive.
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    // The outline follows every resize.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

void TMainFrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BodyColor);
    painter.fillRect(QRect(0, 0, width(), TitleBarHeight), TitleColor);
}

bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlTitle && event->type() == QEvent::MouseButtonPress && !isMaximized() &&
        !isMinimized()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
