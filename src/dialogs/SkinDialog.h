#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

// The frame every dialog of the program shares: no system border, rounded corners, a header
// band whose middle picture moves the window when dragged, a close button, and frame pictures
// from the skin (ApplySkin) loaded when the window is shown. Without skin pictures the frame
// paints plain colours. Subclasses put their controls into Client().
class TSkinDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 28;
    static constexpr int DialogCorner = 9;    // corner ellipse of the dialogs
    static constexpr int MessageCorner = 10;  // of the message box and the shutdown countdown

    TSkinDialog(const QString& caption, int cornerSize, QWidget* parent = nullptr);

    // The area below the header where the dialog's own controls go.
    QWidget* Client() const { return client_; }

    // Frame controls, named as the skin knows them.
    QWidget* Hearder = nullptr;
    QLabel* Head_left = nullptr;
    QLabel* Head_Center = nullptr;
    QLabel* Head_right = nullptr;
    QLabel* Top_left = nullptr;
    QLabel* top_Center = nullptr;
    QLabel* top_right = nullptr;
    QLabel* Center_left = nullptr;
    QLabel* center_right = nullptr;
    QLabel* Bottom_left = nullptr;
    QLabel* bottom_center = nullptr;
    QLabel* bottom_right = nullptr;
    QLabel* lblCaption = nullptr;
    QToolButton* btnclose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* client_ = nullptr;
    int cornerSize_;
};
