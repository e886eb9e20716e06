#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// The private folder the watermark images of one run are written to: hidden, under the system's
// temporary folder (or /tmp when that path could not stand in a filter-graph text), mode 0700,
// and removed with everything in it when this object goes. The main window owns one for the run.
class TWaterMarkWorkFolder {
public:
    TWaterMarkWorkFolder();

    bool IsValid() const { return dir_ && dir_->isValid(); }
    // With a trailing "/"; empty when no folder could be made.
    QString Path() const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// True when path can stand unquoted in a filter-graph text (letters, digits, "/", ".", "_", "-").
bool FilterSafePath(const QString& path);
