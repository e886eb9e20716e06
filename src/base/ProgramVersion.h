#pragma once

#include <QString>

// The executable's file version, compiled in from the project version.
struct TProgramVersion {
    int Major;
    int Minor;
    int Release;
    int Build;
};

inline constexpr TProgramVersion ProgramVersion{ZORBIN_VERSION_MAJOR, ZORBIN_VERSION_MINOR,
                                                ZORBIN_VERSION_RELEASE, ZORBIN_VERSION_BUILD};

// "major.minor.release" as the about window shows it.
inline QString ShortVersionText() {
    return QString::asprintf("%d.%d.%d", ProgramVersion.Major, ProgramVersion.Minor, ProgramVersion.Release);
}

// "major.minor.release.build" as the system-information block logs it.
inline QString FullVersionText() {
    return QString::asprintf("%d.%d.%d.%d", ProgramVersion.Major, ProgramVersion.Minor,
                             ProgramVersion.Release, ProgramVersion.Build);
}
