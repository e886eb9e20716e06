#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

#include "jobs/FolderWatch.h"
#include "jobs/ParamBuilder.h"
#include "profiles/ProfileState.h"

class TConversionRun;
class TFFEncoder;
class TFileListModel;
class TOffThreadWork;

// A folder watched while the program runs: the folder is looked at every second off the calling
// thread, each complete new file is converted in turn into the output folder, and its outcome
// goes into the ledger beside the outputs (the one `zorbin-cli watch` keeps, so either carries on
// where the other stopped). Opening the files and encoding run on threads of their own; the run
// itself lives on the main thread, where the encoder reports.
class TWatchRun : public QObject {
    Q_OBJECT
public:
    enum class TState { Stopped, Watching, Converting };

    // profiles holds the chosen format's settings as CurrentOptions: a copy, so the window's own
    // choice stays as it is and nothing is saved. threadCount is the ThreadCount setting.
    TWatchRun(TProfileState profiles, TBuilderSettings settings, int threadCount, QObject* parent = nullptr);
    // Stops, as Stop does.
    ~TWatchRun() override;

    // false with error when the folders cannot be used or the ledger cannot be read.
    bool Start(const QString& folder, const QString& output, QString* error = nullptr);
    // Takes no new file; the conversion under way stops and keeps what it wrote as an incomplete
    // output, and its file, not in the ledger, is taken again at the next start.
    void Stop();

    TState State() const;
    // The file being converted; empty while none is.
    const QString& Current() const { return current_; }
    // The ledger: what this and earlier watches of the same output folder converted or gave up.
    std::vector<TFolderWatch::TEntry> Entries() const;
    // Why the last file failed, or what could not be written; empty while nothing went wrong.
    const QString& LastProblem() const { return problem_; }
    // How long between two looks at the folder.
    void SetLookInterval(int ms) { timer_.setInterval(ms); }

signals:
    // State, current file, entries or problem changed.
    void changed();

private:
    void Look();
    void ConvertNext();
    void Opened();
    void Converted(bool converted, QString reason);
    void EndConversion();

    TProfileState profiles_;
    TBuilderSettings settings_;
    int threadCount_;
    QString output_;
    // Touched by the look's thread only while look_ runs; the main thread waits for it otherwise.
    std::unique_ptr<TFolderWatch> watch_;
    std::unique_ptr<TOffThreadWork> look_;
    std::vector<TFolderWatch::TEntry> entries_;  // the ledger as of the last look or conversion
    QStringList found_;                          // filled by the look's thread, read once it has ended
    std::deque<QString> queue_;
    QTimer timer_;
    bool stopping_ = false;

    // The one conversion under way: its list, probe and encoder are dropped as soon as it ends,
    // so nothing of a converted file stays in memory.
    struct TConversion;
    std::unique_ptr<TConversion> conversion_;
    QString current_;
    QString problem_;
};
