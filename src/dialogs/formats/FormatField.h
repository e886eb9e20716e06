#pragma once

#include <QFrame>
#include <QImage>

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
