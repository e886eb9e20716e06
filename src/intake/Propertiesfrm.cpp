#include "intake/Propertiesfrm.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/core/EngineError.h"
#include "engine/job/FileIdentity.h"
#include "jobs/OutputPlanTracks.h"
#include "playback/decoder/FFDecoder.h"
#include "playback/player/Timeline.h"
#include "profiles/FileOption.h"

namespace {

QLineEdit* Field(const char* name, const QString& role, const QString& initial, QWidget* parent) {
    auto* field = new QLineEdit(initial, parent);
    field->setObjectName(name);
    field->setAccessibleName(role);
    field->setReadOnly(true);
    return field;
}

QString KbpsText(int bitRate) { return QString::asprintf("%d kbps", std::max(0, bitRate) / 1000); }

// Closes the decoder however the reading ends.
struct TDecoderCloser {
    TFFDecoder& Decoder;
    ~TDecoderCloser() { Decoder.CloseFile(); }
};

}  // namespace

TPropertiesfrm::TPropertiesfrm(const TFileOption& target, bool mergeGroup, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent), target_(target), mergeGroup_(mergeGroup) {
    setObjectName("Propertiesfrm");
    edtFileName = Field("edtFileName", "FileName", QString(), Client());
    edtLength = Field("edtLength", "Length", QString(), Client());
    edtResolution = Field("edtResolution", "Resolution", "0x0", Client());
    edtVideoBitRate = Field("edtVideoBitRate", "Video Bit Rate", "0 kbps", Client());
    edtFrameRate = Field("edtFrameRate", "Frame Rate", "0 fps", Client());
    edtChannel = Field("edtChannel", "Channel", "0 channel", Client());
    edtAudioBitRate = Field("edtAudioBitRate", "Audio Bit Rate", "0 kbps", Client());
    edtSampleRate = Field("edtSampleRate", "Sample Rate", "0 Hz", Client());
    lstTracks = new QListWidget(Client());
    lstTracks->setObjectName("lstTracks");
    lstTracks->setAccessibleName("Tracks");
    lstTracks->setSelectionMode(QAbstractItemView::NoSelection);
    btnok = new QPushButton("OK", Client());
    btnok->setObjectName("btnok");
    btnok->setDefault(true);

    auto* file = new QFormLayout;
    file->addRow("FileName", edtFileName);
    file->addRow("Length", edtLength);
    auto* video = new QGroupBox("Video", Client());
    video->setObjectName("grpVideo");
    auto* videoRows = new QFormLayout(video);
    videoRows->addRow("Resolution", edtResolution);
    videoRows->addRow("Bit Rate", edtVideoBitRate);
    videoRows->addRow("Frame Rate", edtFrameRate);
    auto* audio = new QGroupBox("Audio", Client());
    audio->setObjectName("grpAudio");
    auto* audioRows = new QFormLayout(audio);
    audioRows->addRow("Channel", edtChannel);
    audioRows->addRow("Bit Rate", edtAudioBitRate);
    audioRows->addRow("Sample Rate", edtSampleRate);
    auto* groups = new QHBoxLayout;
    groups->addWidget(video);
    groups->addWidget(audio);
    auto* tracks = new QGroupBox("Tracks", Client());
    tracks->setObjectName("grpTracks");
    auto* trackRows = new QVBoxLayout(tracks);
    trackRows->addWidget(lstTracks);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 14, 16, 12);
    body->setSpacing(10);
    body->addLayout(file);
    body->addLayout(groups);
    body->addWidget(tracks, 1);
    body->addLayout(buttons);
    resize(ClientWidth, ClientHeight + HeaderHeight);
    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
}

void TPropertiesfrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        ShowFacts();
    }
    btnok->setFocus();
}

void TPropertiesfrm::ShowFacts() {
    edtFileName->setText(QFileInfo(mergeGroup_ ? target_.OutputFileName : target_.FileName).fileName());
    edtFileName->setCursorPosition(0);
    // An unknown length (the "no time" value) would read as a huge negative time.
    edtLength->setText(FormatTimeText(std::max<int64_t>(0, target_.Duration)));
    edtResolution->setText(target_.SourceResolution);

    TFFDecoder decoder;
    TDecoderCloser closer{decoder};
    try {
        // A pipe would keep the window waiting for a writer; the engine's check refuses it first.
        FileIdentityOf(target_.FileName.toStdString(), true);
        if (!decoder.LoadFile(target_.FileName.toStdString())) return;
    } catch (const EEngineError&) {
        return;  // the initial texts stay
    }
    lstTracks->clear();
    for (const QString& line : TrackLines(DescribeSourceStreams(target_.FileName))) lstTracks->addItem(line);
    if (lstTracks->count() == 0) lstTracks->addItem(QStringLiteral("No audio or subtitle tracks"));
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        if (decoder.IsVideoStream(i)) {
            TVideoStreamInfo info;
            if (!decoder.GetVideoStreamInfo(i, info)) continue;
            // A rate the file does not tell shows as 0, not as a made-up 1 fps.
            const bool known = info.FrameRateNum > 0 && info.FrameRateDen > 0;
            edtFrameRate->setText(
                known ? QString::asprintf("%f fps", double(info.FrameRateNum) / info.FrameRateDen)
                      : QStringLiteral("0 fps"));
            edtVideoBitRate->setText(KbpsText(info.BitRate));
        } else if (decoder.IsAudioStream(i)) {
            TAudioStreamInfo info;
            if (!decoder.GetAudioStreamInfo(i, info)) continue;
            edtAudioBitRate->setText(KbpsText(info.BitRate));
            edtSampleRate->setText(QString::asprintf("%d Hz", std::max(0, info.SampleRate)));
            // Anything but mono reads as stereo, six channels included.
            edtChannel->setText(info.Channels == 1 ? QStringLiteral("1 Channel Mono")
                                                   : QStringLiteral("2 Channels Stereo"));
        }
    }
}
