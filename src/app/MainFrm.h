#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

// Loads the media libraries from a folder; false with the loader's text on failure.
using TMediaLibraryLoader = std::function<bool(const QString& folder, QString* error)>;

// The application's main window. Creating it loads the media libraries; showing it for the
// first time runs its show step; closing it runs its close step and ends the program.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* ProductTitle = "Halvane Zorbin";
    static constexpr int ClientWidth = 948;
    static constexpr int ClientHeight = 598;
    static constexpr int TitleBarHeight = 33;
    static constexpr int CornerRadius = 16;

    explicit TMainFrm(TMediaLibraryLoader loader, QWidget* parent = nullptr);
    // Uses the engine's library loader.
    explicit TMainFrm(QWidget* parent = nullptr);

    // The create step. False when the program cannot run: the user has been shown the
    // "Error" message, it is logged, and the caller ends the program.
    bool FormCreate();

    // The window size for a screen: the design size, or 90 % of each screen side when the
    // screen is too small for it.
    static QSize ShowSize(const QSize& screenSize);

    QWidget* pnlTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QToolButton* btnMin = nullptr;
    QToolButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();

    TMediaLibraryLoader loadLibraries_;
    QString tempFolder_;
    bool shown_ = false;
    bool closed_ = false;
};
