/*
 * Builds snapshot file names, saves snapshots, and draws single frames of a media file into a
 * caller's image. GrabFrame wraps GrabFrameOrThrow and turns an engine error into a logged false.
 * GrabFrameOrThrow opens the source in a decoder that a guard closes on every exit, and scans the
 * streams for the picture size, rotation and sound. It then decodes, seeks, rotates and fits the
 * picture into the target; a file with sound only gets a music picture. SaveSnapshot encodes in
 * memory before it writes the file whole.
 */
#include "app/PreviewPictures.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTransform>

#include "base/HalvLog.h"
#include "common/WholeFile.h"
#include "engine/core/EngineError.h"
#include "jobs/filelist/EntryProbe.h"
#include "playback/decoder/FFDecoder.h"
#include "profiles/FileOption.h"

namespace {

constexpr uint8_t kSeekBackward = 1;

// Paints only inside the rectangle FitRect returns within the target's bounds, so target pixels
// outside it keep whatever the caller filled them with; smooth transforms are used because the
// picture is scaled.
void DrawFitted(const QImage& picture, QImage& target) {
    const TRect fit = FitRect(picture.width(), picture.height(), {0, 0, target.width(), target.height()});
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fit.ToQRect(), picture);
}

bool GrabFrameOrThrow(const QString& source, QImage& target, int64_t time, const QImage& musicPicture) {
    TFFDecoder decoder;
    // The guard closes the decoder on each return below and also when an engine error leaves this
    // function on its way to GrabFrame.
    struct TCloser {
        TFFDecoder& Decoder;
        ~TCloser() { Decoder.CloseFile(); }
    } closer{decoder};
    if (!decoder.LoadFile(source.toStdString())) {
        LogError(QString::fromStdString(decoder.LastError()));
        return false;
    }
    int width = 0, height = 0, rotation = 0;
    bool hasAudio = false;
    // With several video streams, the last one whose info can be read sets the size and rotation.
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        if (decoder.IsVideoStream(i)) {
            TVideoStreamInfo video;
            if (decoder.GetVideoStreamInfo(i, video)) {
                width = video.Width;
                height = video.Height;
                rotation = video.Rotation;
            }
        } else if (decoder.IsAudioStream(i)) {
            hasAudio = true;
        }
    }
    // A file with no readable video stream keeps a size of 0 x 0 and falls through to the sound
    // case.
    if (width > 0 && height > 0) {
        // The first picture opens the stream's decoder; a seek then finds the picture at the time.
        bool decoded = decoder.Decode();
        // Backward: the key picture before the time, then decoding on to it.
        if (decoded && time > 0) decoded = decoder.Seek(time, kSeekBackward) && decoder.Decode();
        if (!decoded) {
            LogError(QString::fromStdString(decoder.LastError()));
            return false;
        }
        QImage picture;
        if (!decoder.CopyToBitmap(picture) || picture.isNull()) {
            LogError("CopyToBitmap failed: " + QString::fromStdString(decoder.LastError()));
            return false;
        }
        // Shown upright, as the player shows it.
        if (rotation != 0) picture = picture.transformed(QTransform().rotate(rotation));
        DrawFitted(picture, target);
        return true;
    }
    // Neither pictures nor sound: false with nothing logged and target left as it was.
    if (!hasAudio) return false;
    DrawFitted(musicPicture.isNull() ? DefaultMusicPicture() : musicPicture, target);
    return true;
}

}  // namespace

// Probes the disk from n = 0 on each call, with no upper bound. Example: folder "snaps", source
// "/v/clip.mp4" and ext "jpg", with clip_0.jpg and clip_1.jpg present, gives "snaps/clip_2.jpg".
// completeBaseName drops only the last suffix, so "a.b.mp4" gives stem "a.b".
QString SnapshotFileName(const QString& folder, const QString& source, const QString& ext) {
    const QString stem = QFileInfo(source).completeBaseName();
    const QString base = QDir(folder).filePath(stem);
    for (int n = 0;; ++n) {
        const QString candidate = QStringLiteral("%1_%2.%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// mkpath also succeeds when the folder already exists. Encoding into memory first means an encode
// failure never creates the file.
bool SaveSnapshot(const QImage& picture, const QString& fileName, const QString& ext, QString* error) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("Cannot create the snapshot folder %1").arg(folder);
        return false;
    }
    const char* format = ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0 ? "BMP" : "JPEG";
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format)) {
        if (error)
            *error =
                QStringLiteral("Cannot save the snapshot %1: the picture cannot be encoded").arg(fileName);
        return false;
    }
    // Written whole or not at all, so a full disk leaves no broken picture behind.
    QString cause;
    if (!SaveWholeFile(fileName, encoded, &cause)) {
        if (error) *error = QStringLiteral("Cannot save the snapshot %1: %2").arg(fileName, cause);
        return false;
    }
    return true;
}

// Only EEngineError is caught here; any other exception still reaches the caller.
bool GrabFrame(const QString& source, QImage& target, int64_t time, const QImage& musicPicture) {
    try {
        return GrabFrameOrThrow(source, target, time, musicPicture);
    } catch (const EEngineError& e) {
        LogError(QString::fromUtf8(e.what()));
        return false;
    }
}
