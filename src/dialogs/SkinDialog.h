#pragma once

#include <QDialog>

class QGridLayout;
class QLabel;
class QScrollArea;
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
    // The window opens at the size its layout asks for, frame pictures included (for windows
    // whose pictures scale with the window: they show at their design size).
    void OpenAtNaturalSize() { naturalSize_ = true; }

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusFirstControl();
    // A window larger than the screen's free area is made to fit it: smaller when its layout allows,
    // else its controls scrolling.
    void FitIntoScreen();
    void MoveInto(const QRect& free);

    QWidget* client_ = nullptr;
    QGridLayout* frame_ = nullptr;         // the border pieces around the client
    QScrollArea* clientScroll_ = nullptr;  // made only when the window had to shrink
    int cornerSize_;
    bool naturalSize_ = false;
    bool opened_ = false;
};
