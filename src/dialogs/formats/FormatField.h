#pragma once

#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <functional>

class QPushButton;
class QToolButton;

// A format field: the group picture (btnbmpGroup), the format's name (btnCaption) and a
// drop-down button; a click on any of them asks for the format chooser.
class TFormatField : public QFrame {
    Q_OBJECT
public:
    explicit TFormatField(const QString& objectName, QWidget* parent = nullptr);

    QString Text() const { return text_; }
    // Shows a format's name. A name equal to the present text gets a blank appended, so that
    // TextChanged still follows (callers refresh what hangs on the field there).
    void SetText(const QString& name);
    void SetGroupPicture(const QImage& picture);

    QToolButton* btnbmpGroup = nullptr;
    QPushButton* btnCaption = nullptr;
    QToolButton* btnDropDown = nullptr;

signals:
    void TextChanged(const QString& text);
    void ChooserWanted();

private:
    QString text_;
};

// The main window's format field: a box showing the current format that changes it only on a
// deliberate pick. A mouse click opens the format chooser (OpenChooser); the keys that open a
// list (Space, F4, Alt+Down) open the box's own list, where the arrows move without choosing and
// Enter or a click picks. The wheel, the arrows and typed letters over the closed box do
// nothing: they used to switch every entry's format behind the user's back.
class TFormatBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFormatBox(QWidget* parent = nullptr);

    // Opens the format chooser; without it a click opens the box's own list.
    std::function<void()> OpenChooser;

signals:
    // An item of the box's own list was picked; id is its item data.
    void FormatPicked(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void showPopup() override;
    void hidePopup() override;

private:
    bool listOpen_ = false;
    int listShown_ = 0;  // how often the list was opened
};
