#include "intake/Propertiesfrm.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/core/EngineError.h"
#include "engine/core/OffThreadWork.h"
#include "engine/job/FileIdentity.h"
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

// The media fields' texts from one file; empty for what it does not tell (or when it cannot be
// opened).
struct TSourceFacts {
    QString VideoBitRate, FrameRate, Channel, AudioBitRate, SampleRate;
};

// Runs on the reading thread: nothing here touches a widget.
TSourceFacts ReadSourceFacts(const std::string& fileName) {
    TSourceFacts facts;
    TFFDecoder decoder;
    TDecoderCloser closer{decoder};
    try {
        // A pipe would keep the reading waiting for a writer; the engine's check refuses it first.
        FileIdentityOf(fileName, true);
        if (!decoder.LoadFile(fileName)) return facts;
    } catch (const EEngineError&) {
        return facts;  // the initial texts stay
    }
    for (int i = 0; i < decoder.StreamCount(); ++i) {
        if (decoder.IsVideoStream(i)) {
            TVideoStreamInfo info;
            if (!decoder.GetVideoStreamInfo(i, info)) continue;
            // A rate the file does not tell shows as 0, not as a made-up 1 fps.
            const bool known = info.FrameRateNum > 0 && info.FrameRateDen > 0;
            facts.FrameRate = known
                                  ? QString::asprintf("%f fps", double(info.FrameRateNum) / info.FrameRateDen)
                                  : QStringLiteral("0 fps");
            facts.VideoBitRate = KbpsText(info.BitRate);
        } else if (decoder.IsAudioStream(i)) {
            TAudioStreamInfo info;
            if (!decoder.GetAudioStreamInfo(i, info)) continue;
            facts.AudioBitRate = KbpsText(info.BitRate);
            facts.SampleRate = QString::asprintf("%d Hz", std::max(0, info.SampleRate));
            // Anything but mono reads as stereo, six channels included.
            facts.Channel =
                info.Channels == 1 ? QStringLiteral("1 Channel Mono") : QStringLiteral("2 Channels Stereo");
        }
    }
    return facts;
}

// The texts of the media fields before anything is known, in MediaFields order.
const char* const kInitialTexts[] = {"0 kbps", "0 fps", "0 channel", "0 kbps", "0 Hz"};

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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(16, 14, 16, 12);
    body->setSpacing(10);
    body->addLayout(file);
    body->addLayout(groups);
    body->addStretch();
    body->addLayout(buttons);
    resize(ClientWidth, ClientHeight + HeaderHeight);
    connect(btnok, &QPushButton::clicked, this, &QDialog::accept);
}

// The reading gives up and is waited for before the fields go.
TPropertiesfrm::~TPropertiesfrm() { reading_.reset(); }

QList<QLineEdit*> TPropertiesfrm::MediaFields() const {
    return {edtVideoBitRate, edtFrameRate, edtChannel, edtAudioBitRate, edtSampleRate};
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

    factsKnown_ = false;
    for (QLineEdit* field : MediaFields()) {
        field->clear();
        field->setPlaceholderText(ReadingText);
    }
    auto facts = std::make_shared<TSourceFacts>();
    const std::string fileName = target_.FileName.toStdString();
    reading_ = std::make_unique<TOffThreadWork>(
        [facts, fileName](const std::atomic<bool>&) { *facts = ReadSourceFacts(fileName); },
        [this, facts] {
            const QList<QLineEdit*> fields = MediaFields();
            const QString read[] = {facts->VideoBitRate, facts->FrameRate, facts->Channel,
                                    facts->AudioBitRate, facts->SampleRate};
            for (int i = 0; i < fields.size(); ++i) {
                fields[i]->setPlaceholderText(QString());
                // A kind of stream the file lacks keeps its first text.
                fields[i]->setText(read[i].isEmpty() ? QString::fromLatin1(kInitialTexts[i]) : read[i]);
            }
            factsKnown_ = true;
            emit factsShown();
        });
}
