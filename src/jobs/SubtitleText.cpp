#include "jobs/SubtitleText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>

namespace {

// Enough of a file to know its encoding; subtitle files are small, a broken one may not be.
constexpr qint64 kSampleBytes = 1 << 20;

QByteArray Sample(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.read(kSampleBytes) : QByteArray();
}

QString DecodedText(const QByteArray& bytes, TSubtitleEncoding encoding) {
    if (encoding == TSubtitleEncoding::Latin1) return QString::fromLatin1(bytes);
    if (encoding == TSubtitleEncoding::Utf16) {
        const auto found = QStringConverter::encodingForData(bytes);
        QStringDecoder decode(found.value_or(QStringConverter::Utf16));
        return decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Lines of an events part that are not cues but still belong there.
constexpr const char* kOtherEventLines[] = {"comment:", "picture:", "sound:", "movie:", "command:", ";"};

}  // namespace

QString AssTextProblem(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.front().startsWith(QChar(0xFEFF))) lines.front().remove(0, 1);
    qsizetype first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty()) ++first;
    // The reader of these files knows them by their first line.
    if (first == lines.size() ||
        !lines[first].trimmed().startsWith(QLatin1String("[Script Info]"), Qt::CaseInsensitive))
        return QStringLiteral("it does not begin with [Script Info]");
    static const QRegularExpression kTime(QStringLiteral("^\\s*\\d+:\\d{1,2}:\\d{1,2}[.:]\\d{1,3}\\s*$"));
    bool events = false, seen = false;
    QStringList format;
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            events = line.compare(QLatin1String("[Events]"), Qt::CaseInsensitive) == 0;
            seen |= events;
            continue;
        }
        if (!events || line.isEmpty()) continue;
        const QString cannot = QStringLiteral("line %1 of its [Events] part cannot be read").arg(i + 1);
        if (line.startsWith(QLatin1String("Format:"), Qt::CaseInsensitive)) {
            format = line.mid(7).split(QLatin1Char(','));
            for (QString& field : format) field = field.trimmed().toLower();
            if (!format.contains(QLatin1String("start")) || !format.contains(QLatin1String("end")) ||
                format.last() != QLatin1String("text"))
                return cannot;
            continue;
        }
        if (line.startsWith(QLatin1String("Dialogue:"), Qt::CaseInsensitive)) {
            // The text is the last field and may hold commas of its own.
            const QStringList fields = line.mid(9).split(QLatin1Char(','));
            if (format.isEmpty() || fields.size() < format.size() ||
                !kTime.match(fields[format.indexOf(QLatin1String("start"))]).hasMatch() ||
                !kTime.match(fields[format.indexOf(QLatin1String("end"))]).hasMatch())
                return cannot;
            continue;
        }
        bool other = false;
        for (const char* start : kOtherEventLines)
            other |= line.startsWith(QLatin1String(start), Qt::CaseInsensitive);
        if (!other) return cannot;
    }
    return seen ? QString() : QStringLiteral("it has no [Events] part");
}

TSubtitleEncoding DetectSubtitleEncoding(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) return TSubtitleEncoding::Utf16;
    // Control characters other than line ends and tabs never occur in subtitle text; a NUL
    // says the file is binary (or UTF-16 without its mark, which the decoder cannot read).
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != '\n' && u != '\r' && u != '\t' && u != '\f') return TSubtitleEncoding::NotText;
    }
    // A sample may end inside a character: its last, maybe unfinished, one is left out.
    QByteArray text = bytes;
    qsizetype end = text.size();
    while (end > 0 && text.size() - end < 3 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80)
        --end;
    if (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0xC0) text.truncate(end - 1);
    // Text that is not UTF-8 does not come back unchanged from a round through it.
    return QString::fromUtf8(text).toUtf8() == text ? TSubtitleEncoding::Utf8 : TSubtitleEncoding::Latin1;
}

std::string SubtitleCharacterSet(const QString& path) {
    bool ok = false;
    const QByteArray bytes = Sample(path, &ok);
    return ok && DetectSubtitleEncoding(bytes) == TSubtitleEncoding::Latin1 ? "ISO-8859-1" : std::string();
}

QString SubtitleFileProblem(const QString& path) {
    const QString name = QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
    if (!QFileInfo(path).isFile()) return QStringLiteral("The subtitle file %1 does not exist.").arg(name);
    bool ok = false;
    const QByteArray bytes = Sample(path, &ok);
    if (!ok) return QStringLiteral("The subtitle file %1 cannot be read.").arg(name);
    if (bytes.trimmed().isEmpty()) return QStringLiteral("The subtitle file %1 is empty.").arg(name);
    const TSubtitleEncoding encoding = DetectSubtitleEncoding(bytes);
    if (encoding == TSubtitleEncoding::NotText)
        return QStringLiteral(
                   "The subtitle file %1 is not text (UTF-8, UTF-16 or Latin-1); it may be damaged.")
            .arg(name);
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("ass") || ext == QLatin1String("ssa")) {
        QString text = DecodedText(bytes, encoding);
        if (bytes.size() == kSampleBytes) text.truncate(text.lastIndexOf(QLatin1Char('\n')) + 1);
        const QString problem = AssTextProblem(text);
        if (!problem.isEmpty())
            return QStringLiteral("The subtitle file %1 is a damaged ASS file: %2.").arg(name, problem);
    }
    return QString();
}
