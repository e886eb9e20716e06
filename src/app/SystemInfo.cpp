/*
 * Builds the fixed-layout system-information block from Qt and sysconf values read at call time.
 * Every line except the rules and the closing blank goes through Labelled.
 */
#include "app/SystemInfo.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

#include "base/HalvLog.h"
#include "base/ProgramVersion.h"

namespace {

constexpr int RuleLength = 69;
constexpr int LabelWidth = 17;
// Language and country names are cut to 18 characters.
constexpr int MaxNameLength = 18;

// Labels are padded to 17 columns; a longer label would not be cut.
QString Labelled(const char* label, const QString& value) {
    return QString::fromLatin1(label).leftJustified(LabelWidth, ' ') + value;
}

// Physical memory is the page count times the page size, or 0 when sysconf cannot tell, which
// prints as "0 MB". Example: 4,194,304 pages of 4096 bytes is 17,179,869,184 bytes, and shifted
// right by 20 that gives 16384 MB.
qint64 PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<qint64>(pages) * pageSize;
}

QString ScreenMetrics() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the value is left empty.
    if (!screen) return QString();
    const QSize size = screen->size();
    return QStringLiteral("%1 X %2").arg(size.width()).arg(size.height());
}

// A locale without a territory (the C locale) has no country to name.
QString CountryName(const QLocale& locale) {
    if (locale.territory() == QLocale::AnyTerritory) return QString();
    return QLocale::territoryToString(locale.territory()).left(MaxNameLength);
}

}  // namespace

QStringList SystemInfoLines() {
    const QString rule(RuleLength, '=');
    const QLocale locale = QLocale::system();
    return {
        rule,
        Labelled("System Version:", QSysInfo::prettyProductName()),
        Labelled("Memory:",
                 QString::asprintf("%lld MB", static_cast<long long>(PhysicalMemoryBytes() >> 20))),
        Labelled("Language:", QLocale::languageToString(locale.language()).left(MaxNameLength)),
        Labelled("Country:", CountryName(locale)),
        Labelled("Metrics:", ScreenMetrics()),
        Labelled("Flash Player:", QString()),
        Labelled("Program Version:", FullVersionText()),
        rule,
        QString(),
    };
}

void LogSystemInfo() {
    for (const QString& line : SystemInfoLines()) LogInfo(line);
}
