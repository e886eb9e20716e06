#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/core/FFLoader.h"
#include "jobs/FileListTesting.h"
#include "support/TestSupport.h"

namespace intaketest {

// 160x120 test pictures with a tone, as MPEG-4 in MP4.
inline QString Clip(int seconds) {
    return testsupport::Fixture(
        QString("intake_clip_%1s.mp4").arg(seconds),
        {"-f", "lavfi", "-i", QString("testsrc=size=160x120:rate=25:duration=%1").arg(seconds), "-f", "lavfi",
         "-i", QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds), "-c:v", "mpeg4",
         "-q:v", "5", "-c:a", "aac", "-shortest"});
}

// A tone in a WAV file; channels as asked.
inline QString Tone(int seconds, int channels = 1) {
    return testsupport::Fixture(
        QString("intake_tone_%1s_%2ch.wav").arg(seconds).arg(channels),
        {"-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds), "-ac",
         QString::number(channels)});
}

inline QString Mp3(int seconds) {
    return testsupport::Fixture(
        QString("intake_tone_%1s.mp3").arg(seconds),
        {"-f", "lavfi", "-i", QString("sine=frequency=440:sample_rate=22050:duration=%1").arg(seconds)});
}

inline void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

inline bool CopyTo(const QString& from, const QString& to) { return QFile::copy(from, to); }

// Runs act on the next modal window of type W as soon as it is up (polling, so it also finds a
// window opened inside another modal one). Keep the answer until the window has come: dropping it
// stops the polling, so a window that never came cannot be answered by a finished test.
template <typename W>
[[nodiscard]] std::unique_ptr<QTimer> OnNextModal(std::function<void(W*)> act) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, t, [t, act] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) return;
        t->stop();
        act(window);
    });
    t->start(10);
    return timer;
}

// A list ready for probed files, with the media libraries loaded.
class IntakeFixture : public ::testing::Test, public FileListFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(TFFLoader::Instance().LoadLibraries(AllLibraries))
            << TFFLoader::Instance().LastLoadError();
    }
};

}  // namespace intaketest
