#pragma once

#include <QWidget>

class QLabel;
class TPreviewPanel;

// The input and output previews side by side under their captions, both scaled to the room the
// window gives them and keeping the box's shape: a small screen gets smaller pictures, not a
// window taller than the screen, and the other controls keep their size.
class TPreviewPair : public QWidget {
    Q_OBJECT
public:
    // The smallest scale the pair shrinks to.
    static constexpr double kMinScale = 0.4;

    explicit TPreviewPair(QWidget* parent = nullptr);
    // Puts caption and panel (children of the pair) at index 0 (left) or 1 (right).
    void Set(int index, QLabel* caption, TPreviewPanel* panel);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr int kGap = 14;        // between the two previews
    static constexpr int kCaptionGap = 4;  // between a caption and its preview
    int CaptionHeight() const;
    QSize Box() const;
    QSize SizeAt(double scale) const;
    void Place();

    QLabel* captions_[2] = {nullptr, nullptr};
    TPreviewPanel* panels_[2] = {nullptr, nullptr};
};
