#include "jobs/SubtitleText.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Enough of a file to know its encoding; subtitle files are small, a broken one may not be.
constexpr qint64 kSampleBytes = 1 << 20;

QByteArray Sample(const QString& path, bool* ok) {
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.read(kSampleBytes) : QByteArray();
}

}  // namespace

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
    if (DetectSubtitleEncoding(bytes) == TSubtitleEncoding::NotText)
        return QStringLiteral(
                   "The subtitle file %1 is not text (UTF-8, UTF-16 or Latin-1); it may be damaged.")
            .arg(name);
    return QString();
}
