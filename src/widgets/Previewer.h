#pragma once

// The live preview of a running task: a small stay-on-top tool window whose caption is the
// picture's time. Jobs call ShowBitmap on their own threads; the window lives in the main thread.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "engine/core/IPreviewer.h"

class TPreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewWindow(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    bool ClosedByUser() const { return closedByUser_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool closedByUser_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;  // press position relative to the window's top-left corner
};

class TPreviewer : public IPreviewer {
public:
    TPreviewer();
    ~TPreviewer() override;  // the window goes with it (in the main thread)
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    bool ShowBitmap(const QImage& bitmap, int64_t pts) override;

    // The window, created at the first picture; null before.
    TPreviewWindow* Window() const { return window_; }
    bool Closed() const { return closed_; }

    // What the application installs in its encoder components.
    static std::unique_ptr<IPreviewer> Create() { return std::make_unique<TPreviewer>(); }

private:
    bool ShowInMainThread(const QImage& bitmap, int64_t pts);

    QPointer<TPreviewWindow> window_;  // main thread only
    std::atomic<bool> closed_{false};
};
