#include "base/IniFile.h"

// Values are kept as UTF-8 bytes; no wide-character converter is needed. Debian's header keeps
// the template bodies behind SI_IMPLEMENTATION; instantiating them here avoids the ICU-based
// shared library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <QFile>
#include <QStringDecoder>
#include <optional>

#include "base/HalvLog.h"
#include "common/WholeFile.h"

namespace {

// Settings files edited with Windows tools are often saved as UTF-16 (or UTF-32) with a
// byte-order mark. The parser reads only UTF-8: anything else would come out as keys nobody
// asked for, and the next write would replace the user's settings by defaults.
std::optional<QStringConverter::Encoding> WideEncoding(const QByteArray& data) {
    if (data.startsWith(QByteArrayLiteral("\xFF\xFE\x00\x00"))) return QStringConverter::Utf32LE;
    if (data.startsWith(QByteArrayLiteral("\x00\x00\xFE\xFF"))) return QStringConverter::Utf32BE;
    if (data.startsWith(QByteArrayLiteral("\xFF\xFE"))) return QStringConverter::Utf16LE;
    if (data.startsWith(QByteArrayLiteral("\xFE\xFF"))) return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Loads the file into ini; a missing file is an empty document. False when it exists but
// cannot be read. wide tells whether the file was not UTF-8 (it is written back as UTF-8); bytes
// receives the file as it is on disk.
bool LoadIni(const QString& fileName, CSimpleIniA& ini, QString* error, bool* wide = nullptr,
             QByteArray* bytes = nullptr) {
    ini.SetUnicode(true);
    ini.SetSpaces(false);
    QFile file(fileName);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    if (bytes) *bytes = data;
    if (!IniTextToParse(data, error, wide)) return false;
    if (ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0) {
        if (error) *error = QStringLiteral("malformed settings data");
        return false;
    }
    return true;
}

}  // namespace

bool IniTextToParse(QByteArray& data, QString* error, bool* wide) {
    if (const auto encoding = WideEncoding(data)) {
        QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);  // drops the byte-order mark
        const QString text = decoder(data);
        const bool utf16 = *encoding == QStringConverter::Utf16LE || *encoding == QStringConverter::Utf16BE;
        if (decoder.hasError() || data.size() % (utf16 ? 2 : 4) != 0 || !text.isValidUtf16()) {
            if (error) *error = QStringLiteral("malformed UTF-16 or UTF-32 text");
            return false;
        }
        data = text.toUtf8();
        if (wide) *wide = true;
    }
    // A crash can leave NUL bytes where a write did not land; the parser would take the first one
    // for the end of the file and the next save would drop every key after it.
    data.replace('\0', QByteArray());
    return true;
}

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    CSimpleIniA ini;
    if (!LoadIni(fileName_, ini, nullptr)) return def;
    const char* value = ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr);
    return value ? QString::fromUtf8(value) : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString text = ReadString(section, key).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    CSimpleIniA ini;
    if (!LoadIni(fileName_, ini, nullptr)) return false;
    return ini.GetValue(section.toUtf8().constData(), key.toUtf8().constData(), nullptr) != nullptr;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    return WriteStrings(section, {{key, value}});
}

bool TIniFile::WriteStrings(const QString& section, const QList<QPair<QString, QString>>& values) {
    CSimpleIniA ini;
    QString error;
    bool wide = false;
    QByteArray before;
    // A file that exists but cannot be read is left alone rather than replaced by these keys.
    if (!LoadIni(fileName_, ini, &error, &wide, &before)) {
        lastError_ = QStringLiteral("Cannot read %1: %2").arg(fileName_, error);
        return false;
    }
    const QByteArray sectionText = section.toUtf8();
    for (const auto& [key, value] : values) {
        if (ini.SetValue(sectionText.constData(), key.toUtf8().constData(), value.toUtf8().constData()) < 0) {
            lastError_ = QStringLiteral("Cannot set %1 in %2").arg(key, fileName_);
            return false;
        }
    }
    std::string data;
    if (ini.Save(data) < 0) {
        lastError_ = QStringLiteral("Cannot format %1").arg(fileName_);
        return false;
    }
    const QByteArray after(data.data(), static_cast<qsizetype>(data.size()));
    lastError_.clear();
    // Writing what is already there would only wear the disk and touch the file's time.
    if (after == before && QFile::exists(fileName_)) return true;
    if (!SaveWholeFile(fileName_, after, &lastError_)) return false;
    if (wide)
        LogInfo(QStringLiteral("%1 was saved as UTF-16 or UTF-32; its settings are kept and it is now UTF-8")
                    .arg(fileName_));
    return true;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
