#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include "dialogs/SkinDialog.h"

class QLabel;
class QPushButton;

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

// The message text: wrapped at blanks, and anywhere inside a word too long for a line (a path),
// selectable and copyable, read-only.
class TMessageText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TMessageText(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    // The height the whole text needs at width pixels.
    int TextHeight(int width) const;
};

// The message box window itself. It grows with its text, within the screen's free area; a text
// taller than that scrolls.
class Tmessageboxfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Halvane Zorbin";

    explicit Tmessageboxfrm(QWidget* parent = nullptr);

    // Lays out the text and shows the buttons of the kind.
    void Prepare(int kind, const QString& text);
    bool OkChosen() const { return okChosen_; }

    QLabel* imgIcon = nullptr;
    TMessageText* lblMessage = nullptr;
    QPushButton* btnok = nullptr;
    QPushButton* btncancel = nullptr;

private:
    bool okChosen_ = false;
};
