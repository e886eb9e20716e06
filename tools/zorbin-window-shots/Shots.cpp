/*
 * Helpers shared by every shot set: Save grabs a widget into a PNG and keeps a sticky failure flag
 * and a list of unnamed controls, WaitFor and Settle pump the event loop while a window works, and
 * Generate runs ffmpeg to make test media.
 */
#include "Shots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdio>

#include "widgets/AccessibleNames.h"
#include "widgets/SkinArt.h"

bool TShots::Save(QWidget& widget, const QString& name) {
    widget.show();
    QCoreApplication::processEvents();
    const QString path = outDir_ + "/" + name + suffix_ + ".png";
    const bool ok = widget.grab().save(path, "PNG");
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    failed_ |= !ok;
    if (checkNames_)
        for (const QString& control : UnnamedControls(&widget)) {
            std::printf("UNNAMED %s: %s\n", qPrintable(name), qPrintable(control));
            unnamed_ << name + ": " + control;
        }
    return ok;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // done is tested before the timeout, so a condition met late still counts; each pass handles
    // events for up to 10 ms, then sleeps 5 ms.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void Settle(int ms) {
    // The condition never holds, so this pumps events for ms milliseconds and drops the false
    // result.
    WaitFor([] { return false; }, ms);
}

void Dress(QWidget& panel) {
    panel.setAutoFillBackground(true);
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, skin::Surface);
    panel.setPalette(palette);
}

bool Generate(const QString& file, const QStringList& args) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args + QStringList{file});
    // False if ffmpeg has not finished within 120 s, crashed or exited non-zero; -y lets it
    // replace an existing file.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}
