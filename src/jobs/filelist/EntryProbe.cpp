#include "jobs/filelist/EntryProbe.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>

#include "engine/core/EngineError.h"
#include "engine/job/FileIdentity.h"
#include "jobs/SourceStreams.h"
#include "jobs/filelist/FileListModel.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/decoder/MediaDescription.h"

namespace {

// Text files that the media libraries open as ANSI art pass the probe but are no media.
const char* const kAnsiArtCodec = "ansi(ASCII/ANSI art)";
const QString kAnsiArtError = QStringLiteral("not a media file (a text file read as ANSI art)");

constexpr int64_t kLongFileDuration = 4000000;  // files longer than this get a picture from 2 s on
constexpr int64_t kThumbnailTime = 2000000;
constexpr int kUnknownVideoBitRate = 900;  // kbit/s assumed when the stream does not tell

// Closes the decoder however the probe ends.
struct TDecoderCloser {
    TFFDecoder& Decoder;
    ~TDecoderCloser() { Decoder.CloseFile(); }
};

// A black thumbnail at scale: 60 x 50 in the layout.
QImage BlackThumbnail(int scale) {
    if (scale <= 1) return NewThumbnail();
    QImage image(kThumbnailWidth * scale, kThumbnailHeight * scale, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setDevicePixelRatio(scale);
    return image;
}

// Draws picture into the black thumbnail, centred with its aspect kept (in layout pixels: the
// painter maps them to the thumbnail's own).
void DrawThumbnail(const QImage& picture, QImage& thumbnail) {
    const TRect target =
        FitRect(picture.width(), picture.height(), {0, 0, kThumbnailWidth, kThumbnailHeight});
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target.ToQRect(), picture);
}

// Decodes the thumbnail picture, turned upright by rotation degrees clockwise; false when no
// picture could be decoded or copied.
bool GrabThumbnail(TFFDecoder& decoder, int64_t duration, int rotation, QImage& thumbnail) {
    if (!decoder.Decode()) return false;
    if (duration > kLongFileDuration) {
        while (decoder.FramePTS() == kNoTime || decoder.FramePTS() < kThumbnailTime) {
            // The last picture decoded stays when the file ends early.
            if (!decoder.Decode()) break;
        }
    }
    QImage picture;
    if (!decoder.CopyToBitmap(picture) || picture.isNull()) return false;
    if (rotation != 0) picture = picture.transformed(QTransform().rotate(rotation));
    DrawThumbnail(picture, thumbnail);
    return true;
}

}  // namespace

int ThumbnailScale(qreal devicePixelRatio) { return devicePixelRatio > 1.0 ? 2 : 1; }

QImage DefaultMusicPicture(int scale) {
    QImage image = BlackThumbnail(scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour(200, 200, 200);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Two beamed notes.
    painter.drawEllipse(QRectF(17, 30, 9, 7));
    painter.drawEllipse(QRectF(33, 27, 9, 7));
    painter.drawRect(QRectF(24, 14, 2, 19));
    painter.drawRect(QRectF(40, 11, 2, 19));
    QPainterPath beam;
    beam.moveTo(24, 14);
    beam.lineTo(42, 11);
    beam.lineTo(42, 15);
    beam.lineTo(24, 18);
    beam.closeSubpath();
    painter.drawPath(beam);
    return image;
}

bool ProbeEntry(TFFDecoder& decoder, const QString& path, TFileOption& entry, QString* description,
                QString* error, const QImage& musicPicture, TThumbnail thumbnail, int scale) {
    scale = std::clamp(scale, 1, 2);
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    TDecoderCloser closer{decoder};
    try {
        // Opening a pipe waits for a writer for ever; the engine's own check refuses it first.
        FileIdentityOf(path.toStdString(), true);
        if (!decoder.LoadFile(path.toStdString())) return fail(QString::fromStdString(decoder.LastError()));
        const std::string text = DescribeMedia(decoder);
        if (text.find(kAnsiArtCodec) != std::string::npos) return fail(kAnsiArtError);
        if (description) *description = QString::fromStdString(text);

        entry.ResetInput();
        entry.FileName = QString::fromStdString(decoder.GetFileName());
        entry.InputFormat = QString::fromStdString(decoder.FormatName());
        entry.ResetOutput(true);
        if (scale > 1) entry.Thumbnail = BlackThumbnail(scale);
        TFileStreamInfo fileInfo;
        decoder.GetFileStreamInfo(fileInfo);
        entry.Duration = fileInfo.Duration;

        int width = 0, height = 0, rotation = 0;
        bool hasAudio = false;
        for (int i = 0; i < decoder.StreamCount(); ++i) {
            if (decoder.IsVideoStream(i)) {
                TVideoStreamInfo video;
                if (!decoder.GetVideoStreamInfo(i, video)) continue;
                width = std::max(0, video.Width);
                height = std::max(0, video.Height);
                rotation = video.Rotation;
                // Unknown rates come as 0 or -1; both mean "not told".
                const int kbit = video.BitRate > 0 ? video.BitRate / 1000 : 0;
                entry.SourceVideoBitRate = kbit > 0 ? kbit : kUnknownVideoBitRate;
                const double rate = video.FrameRateNum > 0 && video.FrameRateDen > 0
                                        ? static_cast<double>(video.FrameRateNum) / video.FrameRateDen
                                        : 0.0;
                entry.SourceFrameRate = QString::asprintf("%f", rate);
            } else if (decoder.IsAudioStream(i)) {
                hasAudio = true;
            }
        }
        entry.SourceResolution = QString::number(width) + QLatin1Char('x') + QString::number(height);
        entry.SourceRotation = rotation;
        // Subtitle files beside the video count as its tracks: they are offered like them.
        entry.SourceAudioTracks = std::max(0, decoder.AudioStreamCount());
        entry.SourceSubtitleTracks = std::max(0, decoder.SubtitleStreamCount()) +
                                     static_cast<int>(FindSideSubtitles(entry.FileName).size());

        const bool picture = thumbnail == TThumbnail::Make;
        if (width > 0 && height > 0) {
            if (picture) GrabThumbnail(decoder, entry.Duration, rotation, entry.Thumbnail);
        } else if (hasAudio) {
            if (picture) {
                if (musicPicture.isNull()) {
                    entry.Thumbnail = DefaultMusicPicture(scale);
                } else {
                    entry.Thumbnail = musicPicture.scaled(kThumbnailWidth * scale, kThumbnailHeight * scale,
                                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    entry.Thumbnail.setDevicePixelRatio(scale);
                }
            }
            entry.IsAudioOnly = true;
        }
        return true;
    } catch (const EEngineError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

QModelIndex AddFileEntry(TFileListModel& list, TFFDecoder& decoder, const QString& path, QString* description,
                         QString* error, const QImage& musicPicture, TThumbnail thumbnail, int scale) {
    TFileOption entry;
    if (!ProbeEntry(decoder, path, entry, description, error, musicPicture, thumbnail, scale)) return {};
    const QModelIndex index = list.AddEntry(entry, true);
    list.ClearSelection();
    list.Select(index);
    list.SetFocused(index);
    return index;
}
