#pragma once

#include <QImage>
#include <QWidget>
#include <mutex>

#include "engine/core/FFPtr.h"
#include "engine/core/ScalerPicture.h"
#include "playback/player/VideoOutput.h"

// The player's picture surface inside a Qt window: keeps the latest picture, converted and
// scaled once when the player presents it, and paints it whenever Qt asks (so exposing it
// while paused shows the picture again). It takes the focus on a click and cannot be closed
// on its own.
class TVideoWidget : public QWidget, public TVideoOutput {
    Q_OBJECT
public:
    explicit TVideoWidget(QWidget* parent = nullptr);
    ~TVideoWidget() override;

    void Present(const AVFrame* picture, const QRect& rect) override;
    void Clear() override;
    QSize SurfaceSize() const override;
    void SetListener(TVideoOutputListener* listener) override;

    // The picture as painted, for checks and screenshots (a copy).
    QImage ShownImage() const;
    QRect ShownRect() const;
    int PresentCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ScheduleRepaint();

    mutable std::mutex mutex_;  // guards everything below
    QImage image_;              // the shown picture at its displayed size
    QRect rect_;
    int presentCount_ = 0;
    QSize size_;  // widget size, readable from the play thread
    TVideoOutputListener* listener_ = nullptr;
    ff::SwsContextPtr scaler_;  // used only by the presenting thread, under mutex_
    TScalerPicture scaled_;     // what the scaler writes; the image gets its rows (same rule)
};
