#include "widgets/Previewer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "engine/core/EngineUtils.h"
#include "engine/core/MainThread.h"

TPreviewWindow::TPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("PreviewWindow");
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPreviewWindow::SetPicture(const QImage& picture) {
    // The job reuses its bitmap for the next picture: the window keeps its own copy.
    picture_ = picture.copy();
    if (size() != picture_.size()) setFixedSize(picture_.size());
    update();
}

void TPreviewWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, picture_);
}

void TPreviewWindow::closeEvent(QCloseEvent* event) {
    closedByUser_ = true;
    event->accept();
}

// The window has no title band of its own to drag, so the picture moves it: through the window
// system where it moves windows itself (Wayland lets no client place its windows), else here.
void TPreviewWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TPreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void TPreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = false;
}

TPreviewer::TPreviewer() = default;

TPreviewer::~TPreviewer() {
    if (!window_) return;
    if (IsMainThread()) {
        delete window_.data();
        return;
    }
    // Freed on a job's thread: the main thread closes and deletes the window when it gets to it.
    QPointer<TPreviewWindow> window = window_;
    QMetaObject::invokeMethod(
        window.data(),
        [window] {
            if (window) window->deleteLater();
        },
        Qt::QueuedConnection);
}

bool TPreviewer::ShowBitmap(const QImage& bitmap, int64_t pts) {
    if (closed_) return false;
    bool shown = false;
    CallInMainThread([&] { shown = ShowInMainThread(bitmap, pts); });
    return shown;
}

bool TPreviewer::ShowInMainThread(const QImage& bitmap, int64_t pts) {
    if (window_ && window_->ClosedByUser()) closed_ = true;
    if (closed_) return false;
    if (!window_) {
        window_ = new TPreviewWindow();
        window_->SetPicture(bitmap);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window_->move(area.center() - QPoint(bitmap.width() / 2, bitmap.height() / 2));
        }
    } else {
        window_->SetPicture(bitmap);
    }
    window_->setWindowTitle(QString::fromStdString(TimeText(pts)));
    window_->show();
    return true;
}
