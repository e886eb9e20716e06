#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QToolButton;

// The kinds of the system message box.
enum TMessageKind {
    mkInformation = 0,  // "OK" only
    mkQuestion = 2,     // "OK" and "Cancel"
};

// Shows the system message box modally after a warning beep. For a question the result is
// true unless the user chose OK (the title-bar close counts as Cancel); for information it is
// always false.
bool ShowMessageBox(int kind, const QString& text, QWidget* parent = nullptr);

// Cuts a text into lines for a label that holds charsPerLine characters: each line runs to the
// first blank at or after that many characters, the blank included; the rest is the last line.
// A text without such blanks stays whole.
QStringList BreakMessageText(const QString& text, int charsPerLine);

// The message box window itself.
class Tmessageboxfrm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Halvane Zorbin";

    explicit Tmessageboxfrm(QWidget* parent = nullptr);

    // Lays out the text and shows the buttons of the kind.
    void Prepare(int kind, const QString& text);
    bool OkChosen() const { return okChosen_; }

    QLabel* lblCaption = nullptr;
    QToolButton* btnclose = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblMessage = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool okChosen_ = false;
};
