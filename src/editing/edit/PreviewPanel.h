#pragma once

#include <QWidget>
#include <functional>

// A fixed-size picture control whose owner paints it (the edit window's input and output
// previews); area editors sit on it as children.
class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void(class QPainter&)> Paint;

protected:
    void paintEvent(QPaintEvent* event) override;
};
