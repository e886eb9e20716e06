/*
 * Converts between format and option values and the texts of the Advanced window's eight boxes.
 * AdvancedBoxFills turns numbers into item texts such as "128 kbps", "25 fps" and "44100 Hz".
 * FirstInvalidBox checks typed texts in box order. ReadAdvancedTexts parses the texts back into
 * options with the same readers, falling back to the format's own values when the format has no
 * video.
 */
#include "dialogs/formats/AdvancedValues.h"

#include "profiles/FileOption.h"
#include "profiles/FormatDefaults.h"
#include "profiles/FormatInfo.h"

namespace {

// Accepts ASCII digits only: isDigit also passes digits of other scripts, and the comparison with
// '9' rejects them. Empty text is not a number.
bool AllDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!c.isDigit() || c.unicode() > '9') return false;
    return true;
}

// The number an item of a format's list starts with ("60 fps" gives "60").
QString ItemNumber(const QString& item) { return item.section(' ', 0, 0); }

// An empty text never counts as listed, even when the list holds an empty item.
bool Listed(const QStringList& items, const QString& text) { return !text.isEmpty() && items.contains(text); }

}  // namespace

int ReadBitRate(const QString& text) {
    // Reads leading ASCII digits only: "128 kbps" gives 128. Text without a leading digit, or a
    // value too large for int, makes toInt fail and gives 0, which FirstInvalidBox treats as
    // invalid.
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    bool ok = false;
    const int value = text.left(digits).toInt(&ok);
    return ok ? value : 0;
}

QString ReadFrameRate(const QString& text) {
    // Needs two leading digits, the first from 1 to 3: "25 fps" passes, while "9" and "2.5" give
    // empty. Because of this, a dot is never at index 0, so text[i - 1] below stays in range.
    if (text.size() < 2 || !(text[0] >= '1' && text[0] <= '3') || !text[1].isDigit()) return QString();
    QString collected;
    // Collects digits and single inner dots up to the first other character. "29.97 fps" gives
    // "29.97"; "23..9" gives "23" and "25." gives "25", each stopping at the dot.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= '0' && c <= '9') {
            collected += c;
            continue;
        }
        // A dot joins the number only between digits, never doubled and never last.
        const bool dotFits = c == '.' && text[i - 1] != '.' && i + 1 < text.size() && text[i + 1] != '.';
        if (!dotFits) break;
        collected += c;
    }
    bool ok = false;
    const double rate = collected.toDouble(&ok);
    if (!ok || rate < kMinTypedFrameRate || rate > kMaxTypedFrameRate) return QString();
    return collected;
}

bool ValidResolution(const QString& text) {
    // Needs exactly one lowercase 'x'. Six digits at most per side keep toInt in range. "640x480"
    // passes; "642x480" fails because 642 is not a multiple of 4.
    if (text.count('x') != 1) return false;
    const QString w = text.section('x', 0, 0), h = text.section('x', 1, 1);
    if (!AllDigits(w) || !AllDigits(h) || w.size() > 6 || h.size() > 6) return false;
    const int width = w.toInt(), height = h.toInt();
    return width >= kMinTypedSide && width <= kMaxTypedWidth && height >= kMinTypedSide &&
           height <= kMaxTypedHeight && width % 4 == 0 && height % 4 == 0;
}

int NumberBefore(const QString& text, const QString& word) {
    // Takes the number before the first occurrence of the word: ("2 Channels Stereo", "Channel")
    // gives 2. A missing word, or text before it that is not a number, gives 0.
    const qsizetype at = text.indexOf(word);
    if (at < 0) return 0;
    return text.left(at).trimmed().toInt();
}

// -1 means keeping the source's bit rate, the same value ReadAdvancedTexts stores for
// kKeepOriginal.
QString BitRateText(int kbps) { return kbps == -1 ? kKeepOriginal : QString::number(kbps) + " kbps"; }

QString FrameRateText(const QString& rate) {
    if (rate.isEmpty() || rate == kKeepOriginal) return rate;
    return rate + " fps";
}

QString FormatChannelText(int channels) {
    // A format's channel count: 2 is stereo and any other value is mono.
    return channels == 2 ? QStringLiteral("2 Channels Stereo") : QStringLiteral("1 Channel Mono");
}

QString CurrentChannelText(int channels) {
    // A current count: 1 is mono, and any other number is written as stereo, e.g. 6 gives "6
    // Channels Stereo".
    return channels == 1 ? QStringLiteral("1 Channel Mono") : QString::number(channels) + " Channels Stereo";
}

QString SampleRateText(int hz) { return QString::number(hz) + " Hz"; }

namespace {

// The encoders of a list and, last, the choice to copy the source's stream as it is.
QStringList WithCopyChoice(QStringList items) {
    // Appended only once, so a list that already holds the choice is not doubled.
    if (!items.contains(kCopyEncoderChoice)) items << kCopyEncoderChoice;
    return items;
}

// An encoder box's text: the copy choice keeps the encoder used when copying is refused (the
// current one when the format lists it, else the format's first).
void ReadEncoderChoice(const QString& text, const QString& list, QString& codec, bool& copy) {
    // When not copying, the trimmed text is the codec.
    copy = text.trimmed() == kCopyEncoderChoice;
    if (!copy) {
        codec = text.trimmed();
        return;
    }
    QStringList encoders = SplitCommaList(list);
    encoders.removeAll(kCopyEncoderChoice);
    // When copying, codec is kept if the format lists it; otherwise it becomes the first listed
    // encoder. With an empty list, codec is left unchanged.
    if (!encoders.contains(codec) && !encoders.isEmpty()) codec = encoders.front().trimmed();
}

}  // namespace

void AdvancedBoxFills(const TFormatInfo& f, const TZorbinOutPutOptions& c, TBoxFill (&fills)[abCount]) {
    // Every fill is reset first, so a format without video leaves its four video fills empty.
    for (TBoxFill& fill : fills) fill = TBoxFill();
    if (!f.VideoEncoder.isEmpty()) {
        // When CopyVideo is set, the current setting shown is the copy choice rather than the
        // codec.
        fills[abVideoEncoder] = {WithCopyChoice(SplitCommaList(f.VideoEncoderList)), f.VideoEncoder,
                                 c.CopyVideo ? kCopyEncoderChoice : c.VideoCodec};
        fills[abResolution] = {SplitCommaList(f.ResolutionList), f.Resolution, c.Resolution};
        fills[abVideoBitRate] = {SplitCommaList(f.VideoBitRateList), BitRateText(f.VideoBitrate),
                                 BitRateText(c.VideoBitRate)};
        fills[abFrameRate] = {SplitCommaList(f.FrameRateList), FrameRateText(f.FrameRate),
                              FrameRateText(c.FrameRate)};
    }
    fills[abAudioEncoder] = {WithCopyChoice(SplitCommaList(f.AudioEncoderlist)), f.AudioEncoder,
                             c.CopyAudio ? kCopyEncoderChoice : c.AudioCodec};
    fills[abChannel] = {SplitCommaList(f.ChannelList), FormatChannelText(f.Channel),
                        CurrentChannelText(c.Channels)};
    fills[abSampleRate] = {SplitCommaList(f.SampleRateList), SampleRateText(f.SampleRate),
                           SampleRateText(c.SampleRate)};
    fills[abAudioBitRate] = {SplitCommaList(f.AudioBitRateList), BitRateText(f.AudioBitrate),
                             BitRateText(c.AudioBitRate)};
}

TAdvancedBox FirstInvalidBox(const TAdvancedTexts& t, bool videoChecked, QString* message) {
    struct Check {
        TAdvancedBox Box;
        bool Valid;
        const QString& Message;
    };
    const bool keepResolution = t.Resolution == kKeepOriginal, keepRate = t.FrameRate == kKeepOriginal;
    // All four checks are evaluated up front; the loop below returns the first failing one in box
    // order.
    const Check checks[] = {
        {abResolution,
         keepResolution || Listed(t.ResolutionItems, t.Resolution) || ValidResolution(t.Resolution),
         kResolutionMessage},
        {abFrameRate,
         keepRate || Listed(t.FrameRateItems, t.FrameRate) || !ReadFrameRate(t.FrameRate).isEmpty(),
         kFrameRateMessage},
        {abVideoBitRate, t.VideoBitRate == kKeepOriginal || ReadBitRate(t.VideoBitRate) > 0,
         kVideoBitRateMessage},
        {abAudioBitRate, t.AudioBitRate == kKeepOriginal || ReadBitRate(t.AudioBitRate) > 0,
         kAudioBitRateMessage},
    };
    for (const Check& check : checks) {
        // Without video, only the audio bit rate is checked.
        if (!videoChecked && check.Box != abAudioBitRate) continue;
        if (check.Valid) continue;
        if (message) *message = check.Message;
        return check.Box;
    }
    // abCount signals that every checked box is valid.
    return abCount;
}

void ReadAdvancedTexts(const TAdvancedTexts& t, const TFormatInfo& format, TZorbinOutPutOptions& o) {
    o.FormatID = format.ID;
    o.FileExt = format.Format;
    o.FormatName = format.Name;
    if (format.VideoEncoder.isEmpty()) {
        // The boxes are empty and disabled: the format decides (no video at all).
        TZorbinOutPutOptions own = o;
        FormatInfoToOptions(format.ID, format, own);
        o.VideoCodec = own.VideoCodec;
        o.Resolution = own.Resolution;
        o.FrameRate = own.FrameRate;
        o.VideoBitRate = own.VideoBitRate;
        o.DisableVideo = own.DisableVideo;
    } else {
        ReadEncoderChoice(t.VideoEncoder, format.VideoEncoderList, o.VideoCodec, o.CopyVideo);
        if (t.FrameRate == kKeepOriginal) {
            o.FrameRate = kKeepOriginal;
        } else {
            // A typed rate is parsed first. A list item that ReadFrameRate rejects, such as "5
            // fps", falls back to its first word, "5".
            const QString typed = ReadFrameRate(t.FrameRate);
            o.FrameRate = typed.isEmpty() ? ItemNumber(t.FrameRate) : typed;
        }
        // "Keep original" becomes -1, which BitRateText turns back into kKeepOriginal.
        o.VideoBitRate = t.VideoBitRate == kKeepOriginal ? -1 : ReadBitRate(t.VideoBitRate);
        o.Resolution = t.Resolution;
    }
    ReadEncoderChoice(t.AudioEncoder, format.AudioEncoderlist, o.AudioCodec, o.CopyAudio);
    // The channel and sample rate boxes are never made editable, so their texts are list items;
    // "44100 Hz", for example, gives 44100.
    o.Channels = NumberBefore(t.Channel, QStringLiteral("Channel"));
    o.SampleRate = NumberBefore(t.SampleRate, QStringLiteral("Hz"));
    o.AudioBitRate = t.AudioBitRate == kKeepOriginal ? -1 : ReadBitRate(t.AudioBitRate);
}
