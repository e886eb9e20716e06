#pragma once

#include <QStringList>
#include <deque>
#include <type_traits>

#include "widgets/DesktopServices.h"

// A desktop for tests: each dialog answers from a queue filled by the test (an empty queue
// means the user cancelled), and everything asked is recorded.
class TScriptedDesktop : public IDesktopServices {
public:
    std::deque<QStringList> OpenFilesAnswers;
    std::deque<QString> FolderAnswers;
    std::deque<QString> SaveFileAnswers;
    std::deque<std::optional<QFont>> FontAnswers;
    std::deque<std::optional<QColor>> ColorAnswers;
    bool OpenUrlResult = true;
    // The user's answer to "Include audio files" in the add-folder dialog; unset leaves it.
    std::optional<bool> IncludeAudioAnswer;
    QStringList StartFolders;  // the start folder of every file and folder dialog, in order
    QList<bool> IncludeAudioOffered;

    QStringList Asked;  // "ChooseOpenFiles: <title>" and so on, in order
    QList<QUrl> OpenedUrls;
    int Beeps = 0;
    QList<QPair<QString, QString>> Notifications;

    QStringList ChooseOpenFiles(QWidget*, const QString& title, const QString& start,
                                const QString& filter) override {
        Asked << QStringLiteral("ChooseOpenFiles: %1").arg(title);
        StartFolders << start;
        LastFilter = filter;
        return Take(OpenFilesAnswers, {});
    }
    QString ChooseFolder(QWidget*, const QString& title, const QString& start) override {
        Asked << QStringLiteral("ChooseFolder: %1").arg(title);
        StartFolders << start;
        return Take(FolderAnswers, {});
    }
    QString ChooseSourceFolder(QWidget* parent, const QString& title, const QString& start,
                               bool& includeAudio) override {
        IncludeAudioOffered << includeAudio;
        const QString folder = ChooseFolder(parent, title, start);
        if (!folder.isEmpty() && IncludeAudioAnswer) includeAudio = *IncludeAudioAnswer;
        return folder;
    }
    QString ChooseSaveFile(QWidget*, const QString& title, const QString&, const QString& filter) override {
        Asked << QStringLiteral("ChooseSaveFile: %1").arg(title);
        LastFilter = filter;
        return Take(SaveFileAnswers, {});
    }
    std::optional<QFont> ChooseFont(QWidget*, const QFont&) override {
        Asked << QStringLiteral("ChooseFont");
        return Take<std::optional<QFont>>(FontAnswers, std::nullopt);
    }
    std::optional<QColor> ChooseColor(QWidget*, const QColor&) override {
        Asked << QStringLiteral("ChooseColor");
        return Take<std::optional<QColor>>(ColorAnswers, std::nullopt);
    }
    bool OpenUrl(const QUrl& address) override {
        OpenedUrls << address;
        return OpenUrlResult;
    }
    void Beep() override { ++Beeps; }
    void Notify(const QString& title, const QString& text) override {
        Notifications << qMakePair(title, text);
    }

    QString LastFilter;

private:
    template <typename T>
    static T Take(std::deque<T>& queue, std::type_identity_t<T> cancelled) {
        if (queue.empty()) return cancelled;
        T answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
};
