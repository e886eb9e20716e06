/*
 * A Qt widget that serves as the player's video output. The play thread calls Present, which
 * converts and scales the picture into an RGB32 QImage under mutex_ and then queues a repaint onto
 * the widget's thread, where paintEvent draws the stored image over black. The same mutex guards
 * the cached size and the listener, which resizeEvent updates and notifies, and the values read by
 * ShownImage, ShownRect and PresentCount.
 */
#include "playback/widget/VideoWidget.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

TVideoWidget::TVideoWidget(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole widget, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(16, 16);
    // Cached copy of the widget size for SurfaceSize, which the play thread calls; resizeEvent
    // keeps it current.
    size_ = size();
}

TVideoWidget::~TVideoWidget() = default;

void TVideoWidget::Present(const AVFrame* picture, const QRect& rect) {
    // An empty rect or a failed step below returns without touching image_, so the last picture
    // stays shown and presentCount_ is not raised.
    if (!picture || rect.isEmpty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A fresh image each time: the painter may still hold the previous one's data.
        QImage image(rect.size(), QImage::Format_RGB32);
        if (image.isNull()) return;
        // release hands the old context to sws_getCachedContext, which reuses it when sizes and
        // formats are unchanged or frees it and makes a new one; a null result leaves scaler_
        // empty.
        scaler_.reset(sws_getCachedContext(scaler_.release(), picture->width, picture->height,
                                           AVPixelFormat(picture->format), rect.width(), rect.height(),
                                           AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!scaler_) return;
        // The scaler writes past the end of rows for many widths: never straight into the image.
        if (!scaled_.Allocate(AV_PIX_FMT_RGB32, rect.width(), rect.height())) return;
        sws_scale(scaler_.get(), picture->data, picture->linesize, 0, picture->height, scaled_.Data,
                  scaled_.Linesize);
        uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        scaled_.CopyTo(dst, dstStride);
        image_ = std::move(image);
        rect_ = rect;
        ++presentCount_;
    }
    ScheduleRepaint();
}

void TVideoWidget::Clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image_ = QImage();
        rect_ = QRect();
    }
    ScheduleRepaint();
}

QSize TVideoWidget::SurfaceSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

void TVideoWidget::SetListener(TVideoOutputListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = listener;
}

QImage TVideoWidget::ShownImage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A deep copy, so the caller can keep it while later presents replace image_.
    return image_.copy();
}

QRect TVideoWidget::ShownRect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rect_;
}

int TVideoWidget::PresentCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return presentCount_;
}

void TVideoWidget::ScheduleRepaint() {
    // update() belongs to the widget's own thread.
    QMetaObject::invokeMethod(
        this, [this] { update(); }, Qt::QueuedConnection);
}

void TVideoWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QImage image;
    QRect rect;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        image = image_;  // shared, not copied
        rect = rect_;
    }
    painter.fillRect(this->rect(), Qt::black);
    // The image already has the rect's size, so it is drawn unscaled at its corner.
    if (!image.isNull()) painter.drawImage(rect.topLeft(), image);
}

void TVideoWidget::resizeEvent(QResizeEvent* event) {
    TVideoOutputListener* listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_ = size();
        listener = listener_;
    }
    // Called outside the lock, so a listener that calls SurfaceSize, which locks the same
    // non-recursive mutex, does not deadlock.
    if (listener) listener->VideoOutputResized(width(), height());
    QWidget::resizeEvent(event);
}

void TVideoWidget::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

void TVideoWidget::mouseReleaseEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mouseReleaseEvent(event);
}

void TVideoWidget::closeEvent(QCloseEvent* event) {
    // The surface belongs to its window; only the window may close it.
    if (parentWidget())
        event->ignore();
    else
        QWidget::closeEvent(event);
}
