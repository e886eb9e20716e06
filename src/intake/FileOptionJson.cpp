/*
 * Converts a TFileOption, together with its TWaterMark, to a JSON object and back. Tables pair
 * each key with a member pointer. Write and Read walk a table, and std::visit picks the ToJson or
 * FromJson overload that matches the member's type, so a plain field needs only one table line.
 * The font, the thumbnail and the old watermark layout are handled by hand after the tables. Each
 * FromJson leaves the member untouched when the value is missing or of another JSON type.
 */
#include "intake/FileOptionJson.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <utility>
#include <variant>

namespace {

// Member pointers of one record type, one alternative per kind of field.
template <typename R>
using TMember = std::variant<QString R::*, int R::*, bool R::*, int64_t R::*, TRect R::*>;

// One table row: the JSON key and the member it maps to.
template <typename R>
struct TField {
    const char* Key;
    TMember<R> Member;
};

// Reading looks fields up by these keys, so a renamed key makes older lists fall back to the
// default for that field.
const TField<TFileOption> kOptionFields[] = {
    {"FileName", &TFileOption::FileName},
    {"InputFormat", &TFileOption::InputFormat},
    {"StartTime", &TFileOption::StartTime},
    {"FormatID", &TFileOption::FormatID},
    {"FileExt", &TFileOption::FileExt},
    {"FormatName", &TFileOption::FormatName},
    {"OutputFileName", &TFileOption::OutputFileName},
    {"IsAudioOnly", &TFileOption::IsAudioOnly},
    {"SourceResolution", &TFileOption::SourceResolution},
    {"Resolution", &TFileOption::Resolution},
    {"SizeLimit", &TFileOption::SizeLimit},
    {"Title", &TFileOption::Title},
    {"WaterMarkKind", &TFileOption::WaterMarkKind},
    {"CropEnabled", &TFileOption::CropEnabled},
    {"CropRect", &TFileOption::CropRect},
    {"CropPreviewRect", &TFileOption::CropPreviewRect},
    {"AspectIndex", &TFileOption::AspectIndex},
    {"Brightness", &TFileOption::Brightness},
    {"Contrast", &TFileOption::Contrast},
    {"Saturation", &TFileOption::Saturation},
    {"FlipVertical", &TFileOption::FlipVertical},
    {"FlipHorizontal", &TFileOption::FlipHorizontal},
    {"Deinterlace", &TFileOption::Deinterlace},
    {"IsPSP", &TFileOption::IsPSP},
    {"IsMerge", &TFileOption::IsMerge},
    {"AudioCodec", &TFileOption::AudioCodec},
    {"DisableAudio", &TFileOption::DisableAudio},
    {"Channels", &TFileOption::Channels},
    {"SampleRate", &TFileOption::SampleRate},
    {"AudioBitRate", &TFileOption::AudioBitRate},
    {"VideoCodec", &TFileOption::VideoCodec},
    {"DisableVideo", &TFileOption::DisableVideo},
    {"FrameRate", &TFileOption::FrameRate},
    {"VideoBitRate", &TFileOption::VideoBitRate},
    {"SourceVideoBitRate", &TFileOption::SourceVideoBitRate},
    {"SourceFrameRate", &TFileOption::SourceFrameRate},
    {"KeepOriginalBitRate", &TFileOption::KeepOriginalBitRate},
    {"KeepOriginalResolution", &TFileOption::KeepOriginalResolution},
    {"ClipStart", &TFileOption::ClipStart},
    {"Duration", &TFileOption::Duration},
    // Stream copying (absent in older lists: encoded, as then).
    {"CopyVideo", &TFileOption::CopyVideo},
    {"CopyAudio", &TFileOption::CopyAudio},
};

// The Rect member is stored under "SourceRect"; ReadOldWaterMark uses the absence of that key to
// recognise the older layout.
const TField<TWaterMark> kWaterMarkFields[] = {
    {"Kind", &TWaterMark::Kind},
    {"PictureFile", &TWaterMark::PictureFile},
    {"Text", &TWaterMark::Text},
    {"PictureTransparency", &TWaterMark::PictureTransparency},
    {"TextTransparency", &TWaterMark::TextTransparency},
    {"SourceRect", &TWaterMark::Rect},
    {"PicturePreviewRect", &TWaterMark::PicturePreviewRect},
    {"TextPreviewRect", &TWaterMark::TextPreviewRect},
};

QJsonValue ToJson(const QString& v) { return v; }
QJsonValue ToJson(int v) { return v; }
QJsonValue ToJson(bool v) { return v; }
// As text: a double would round the "no time" value.
QJsonValue ToJson(int64_t v) { return QString::number(v); }
// Written as [Left, Top, Right, Bottom]; FromJson for TRect expects the same order.
QJsonValue ToJson(const TRect& r) { return QJsonArray{r.Left, r.Top, r.Right, r.Bottom}; }

void FromJson(const QJsonValue& j, QString& v) {
    if (j.isString()) v = j.toString();
}
void FromJson(const QJsonValue& j, int& v) {
    // toInt(v) returns v itself for a number that is not whole, so a value such as 2.5 leaves the
    // field unchanged.
    if (j.isDouble()) v = j.toInt(v);
}
void FromJson(const QJsonValue& j, bool& v) {
    if (j.isBool()) v = j.toBool();
}
void FromJson(const QJsonValue& j, int64_t& v) {
    // The value must be a string: a JSON number gives an empty string, the parse fails, and v
    // stays as it was; "-1" gives -1.
    bool ok = false;
    const qlonglong n = j.toString().toLongLong(&ok);
    if (ok) v = n;
}
void FromJson(const QJsonValue& j, TRect& r) {
    const QJsonArray a = j.toArray();
    // Arrays of any other length are ignored; an element that is not a number reads as 0.
    if (a.size() != 4) return;
    r = {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
}

template <typename R, size_t N>
void Write(const R& record, const TField<R> (&fields)[N], QJsonObject& object) {
    for (const TField<R>& f : fields)
        std::visit([&](auto member) { object.insert(QLatin1String(f.Key), ToJson(record.*member)); },
                   f.Member);
}

template <typename R, size_t N>
void Read(const QJsonObject& object, const TField<R> (&fields)[N], R& record) {
    for (const TField<R>& f : fields)
        std::visit([&](auto member) { FromJson(object.value(QLatin1String(f.Key)), record.*member); },
                   f.Member);
}

// Lists of earlier versions: the rectangle in output pixels of the entry's Resolution, and the
// rendered images' paths in that run's work folder.
void ReadOldWaterMark(const QJsonObject& waterMark, TFileOption& option) {
    TWaterMark& mark = option.WaterMark;
    // Old lists stored "Rect" in output pixels. If both resolutions parse, ScaleRect is given the
    // output size and then the source size; otherwise the rectangle stays as read.
    if (!waterMark.contains(QLatin1String("SourceRect")) && waterMark.contains(QLatin1String("Rect"))) {
        FromJson(waterMark.value(QLatin1String("Rect")), mark.Rect);
        int w = 0, h = 0, sourceW = 0, sourceH = 0;
        if (ParseResolution(option.Resolution, w, h) &&
            ParseResolution(option.SourceResolution, sourceW, sourceH))
            mark.Rect = ScaleRect(mark.Rect, w, h, sourceW, sourceH);
    }
    // An image whose work folder has gone is dropped; the choices beside it make it again.
    for (auto [key, path] : {std::pair{"PictureImage", &mark.PictureImage}, {"TextImage", &mark.TextImage}}) {
        QString image;
        FromJson(waterMark.value(QLatin1String(key)), image);
        // A path is kept only when the file exists now; otherwise the member keeps its reset
        // value.
        if (!image.isEmpty() && QFileInfo(image).isFile()) *path = image;
    }
}

// Encodes the image as PNG into a memory buffer and returns it as Base64, which is pure ASCII, so
// fromLatin1 cannot alter it.
QString PngText(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

}  // namespace

// The cache key is checked in used_, then in the texts kept from the previous round, and only then
// encoded. For example, one save asks for A and B and DropUnused keeps both; the next save asks
// for B and C, so B is reused, C is encoded, and the next DropUnused forgets A.
QString TThumbnailTexts::Text(const QImage& image) {
    const qint64 key = image.cacheKey();
    if (auto used = used_.constFind(key); used != used_.constEnd()) return *used;
    auto known = texts_.constFind(key);
    const QString text = known != texts_.constEnd() ? *known : PngText(image);
    used_.insert(key, text);
    return text;
}

void TThumbnailTexts::DropUnused() {
    // After the move, clear leaves used_ empty for certain, ready for the next round.
    texts_ = std::move(used_);
    used_.clear();
}

// Without a TThumbnailTexts, every call encodes the thumbnail again.
QJsonObject FileOptionToJson(const TFileOption& option, TThumbnailTexts* thumbnails) {
    QJsonObject object;
    Write(option, kOptionFields, object);
    QJsonObject waterMark;
    Write(option.WaterMark, kWaterMarkFields, waterMark);
    // The font and its colour are written only when a font is set; reading treats a missing "Font"
    // as no font.
    if (option.WaterMark.Font) {
        waterMark.insert("Font", option.WaterMark.Font->Font.toString());
        // HexArgb keeps the alpha, as "#AARRGGBB".
        waterMark.insert("FontColor", option.WaterMark.Font->Color.name(QColor::HexArgb));
    }
    object.insert("WaterMark", waterMark);
    // A null thumbnail writes no key, so reading keeps the reset record's picture.
    if (!option.Thumbnail.isNull())
        object.insert("Thumbnail",
                      thumbnails ? thumbnails->Text(option.Thumbnail) : PngText(option.Thumbnail));
    return object;
}

TFileOption FileOptionFromJson(const QJsonObject& object) {
    TFileOption option;
    // Reset comes first so that every field the object lacks keeps the value Reset gives it.
    option.Reset(true);
    Read(object, kOptionFields, option);
    const QJsonObject waterMark = object.value("WaterMark").toObject();
    Read(waterMark, kWaterMarkFields, option.WaterMark);
    // Runs after Read so that an old-layout rectangle replaces whatever Read left in Rect.
    ReadOldWaterMark(waterMark, option);
    if (waterMark.value("Font").isString()) {
        TWaterMarkFont font;
        font.Font.fromString(waterMark.value("Font").toString());
        // A missing or unparsable colour leaves the font's default Color.
        const QColor colour = QColor::fromString(waterMark.value("FontColor").toString());
        if (colour.isValid()) font.Color = colour;
        option.WaterMark.Font = font;
    }
    QImage thumbnail;
    // A missing key gives empty data, the load fails, and the thumbnail stays as reset.
    if (thumbnail.loadFromData(QByteArray::fromBase64(object.value("Thumbnail").toString().toLatin1()),
                               "PNG")) {
        // Made for an ordinary or a dense screen (PNG keeps no pixel ratio); any other size is
        // not one of ours and the entry keeps its black picture.
        for (int scale : {1, 2}) {
            // Only the exact thumbnail size, or that size doubled, is accepted; the doubled
            // picture gets a pixel ratio of 2.
            if (thumbnail.size() != QSize(kThumbnailWidth, kThumbnailHeight) * scale) continue;
            // Converting to the reset thumbnail's format gives loaded pictures the same pixel
            // format as new ones.
            option.Thumbnail = thumbnail.convertToFormat(option.Thumbnail.format());
            option.Thumbnail.setDevicePixelRatio(scale);
        }
    }
    return option;
}
