#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QWidget;

// Everything a window asks of the desktop: file, folder, font and colour dialogs, opening a
// folder or an address, the warning beep and a desktop notification. Windows hold a reference
// to one; the program hands them the system's, tests a scripted one, so no test ever opens a
// native dialog, a browser or a file manager.
class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;

    // Empty when the user cancelled. `filter` is a Qt name filter ("Video (*.mp4 *.MP4)").
    virtual QStringList ChooseOpenFiles(QWidget* parent, const QString& title, const QString& startFolder,
                                        const QString& filter) = 0;
    virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;
    // A folder to add, with the choice "Include audio files" shown checked as includeAudio is and
    // written back when the user chose a folder. Desktops without that choice leave it as it is.
    virtual QString ChooseSourceFolder(QWidget* parent, const QString& title, const QString& startFolder,
                                       bool& includeAudio) {
        (void)includeAudio;
        return ChooseFolder(parent, title, startFolder);
    }
    virtual QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                   const QString& filter) = 0;
    virtual std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) = 0;
    virtual std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) = 0;
    // A folder in the file manager or a page in the browser; false when the desktop could not.
    virtual bool OpenUrl(const QUrl& address) = 0;
    virtual void Beep() = 0;
    // A passing desktop notification (a finished batch while the window is out of sight).
    virtual void Notify(const QString& title, const QString& text) = 0;
};

// The real desktop: Qt's dialogs, QDesktopServices, the freedesktop notification service.
class TSystemDesktop : public IDesktopServices {
public:
    QStringList ChooseOpenFiles(QWidget* parent, const QString& title, const QString& startFolder,
                                const QString& filter) override;
    QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
    QString ChooseSourceFolder(QWidget* parent, const QString& title, const QString& startFolder,
                               bool& includeAudio) override;
    QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& startPath,
                           const QString& filter) override;
    std::optional<QFont> ChooseFont(QWidget* parent, const QFont& initial) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    bool OpenUrl(const QUrl& address) override;
    void Beep() override;
    void Notify(const QString& title, const QString& text) override;
};
