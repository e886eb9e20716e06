#pragma once

// Shared pieces of the window-shots program. Each area of windows has a file of its own that
// registers its shots with ZORBIN_SHOTS, so adding a window touches no other file.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Where the generated media for the shots lies.
struct TShotMedia {
    QString Folder;   // a private temporary folder, for anything else a shot needs to make
    QString Clip;     // 10 s, 480x270, 25 fps H.264 with a 440 Hz AAC tone
    QString Picture;  // a 360x230 PNG test picture
};

class TShots {
public:
    TShots(QString outDir, QString suffix) : outDir_(std::move(outDir)), suffix_(std::move(suffix)) {}

    // Shows the widget, lets it paint and writes <name>[@2x].png; with names checked, also notes
    // the controls a screen reader could not name.
    bool Save(QWidget& widget, const QString& name);
    bool Failed() const { return failed_; }
    void CheckNames() { checkNames_ = true; }
    // "<shot>: <control>" for each control without an accessible name.
    const QStringList& Unnamed() const { return unnamed_; }

private:
    QString outDir_;
    QString suffix_;
    bool failed_ = false;
    bool checkNames_ = false;
    QStringList unnamed_;
};

// Pumps events until done() holds; false after timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs);
// Lets pending painting and timers run for a while.
void Settle(int ms);
// A panel in the windows' surface colour.
void Dress(QWidget& panel);
// Runs the ffmpeg program to make a file; true on success.
bool Generate(const QString& file, const QStringList& args);

// A set of shots: false (with a message on stderr) when a window did not reach its state.
using TShotSet = std::function<bool(TShots& shots, const TShotMedia& media)>;
struct TShotRegistrar {
    TShotRegistrar(const char* name, TShotSet set);
};
#define ZORBIN_SHOTS_CONCAT2(a, b) a##b
#define ZORBIN_SHOTS_CONCAT(a, b) ZORBIN_SHOTS_CONCAT2(a, b)
// ZORBIN_SHOTS("TMainFrm", [](TShots& shots, const TShotMedia& media) { ...; return true; });
#define ZORBIN_SHOTS(name, ...) \
    static const TShotRegistrar ZORBIN_SHOTS_CONCAT(shotRegistrar_, __LINE__)(name, __VA_ARGS__)
