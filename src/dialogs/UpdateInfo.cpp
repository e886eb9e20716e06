#include "dialogs/UpdateInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "base/IniFile.h"

QString ReadUpdateVersion(const QString& updateIni) {
    if (!QFileInfo(updateIni).isFile()) return QString();
    return TIniFile(updateIni).ReadString("Zorbin", "Version").trimmed();
}

QString ReadWhatsNew(const QString& whatsNewFile) {
    QFile file(whatsNewFile);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    // A UTF-16 file announces itself with its mark; anything else is read as UTF-8.
    auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));  // drops a leading mark
    return decoder.decode(bytes);
}
