/*
 * Checks the version comparison and the version-text check against one shared table, then checks
 * how the update address builds its file locations. Each row gives the program's own version,
 * another version and the order expected with the own side first. The first test checks that order
 * and, when the own side is readable, that IsVersionText accepts the other side exactly when the
 * order is not voUnreadable. The second test runs the same rows with the sides swapped, so every
 * row also covers the mirrored result. The address tests set and clear the override variable and
 * leave it unset.
 */
#include "dialogs/VersionCompare.h"

#include <gtest/gtest.h>

#include "dialogs/UpdateAddress.h"

namespace {

struct VersionCase {
    const char* own;
    const char* other;
    TVersionOrder expected;
};

// Rows are grouped by rule. The last row puts the unreadable text on the own side, and the result
// is voUnreadable there too.
const VersionCase VersionCases[] = {
    {"2.0.0", "2.0.1", voNewer},
    {"2.0.0", "2.0.0", voEqual},
    {"2.0.0", "1.9.9", voOlder},
    {"2.0.0", "2.0.10", voNewer},
    // Gluing the digits together would read 2010 against 210 and call the server older.
    {"2.0.10", "2.1.0", voNewer},
    // ... and 1100 against 200 here.
    {"2.0.0", "1.10.0", voOlder},
    {"1.10.0", "2.0.0", voNewer},
    {"2.0.9", "2.0.10", voNewer},
    // Missing numbers are 0.
    {"2.1", "2.1.0", voEqual},
    {"2.1.0.0", "2.1", voEqual},
    {"2", "2.0.1", voNewer},
    {"2.0.1", "2", voOlder},
    // Leading zeros and blanks around the text do not matter.
    {"2.0.0", " 2.00.000\r\n", voEqual},
    {"2.0.0", "2.0.01", voNewer},
    // Numbers far beyond any integer type compare exactly.
    {"2.0.0", "99999999999999999999999999999999.0", voNewer},
    {"2.0.18446744073709551617", "2.0.18446744073709551616", voOlder},
    {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20",
     "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.21", voNewer},
    // Anything that is not dot-separated decimal numbers cannot be compared.
    {"2.0.0", "", voUnreadable},
    {"2.0.0", "   ", voUnreadable},
    {"2.0.0", "2.0.x", voUnreadable},
    {"2.0.0", "v2.0.1", voUnreadable},
    {"2.0.0", "2..1", voUnreadable},
    {"2.0.0", "2.0.", voUnreadable},
    {"2.0.0", ".2", voUnreadable},
    {"2.0.0", "-2.0.1", voUnreadable},
    {"2.0.0", "2.0.1 beta", voUnreadable},
    {"2.0.0", "\xd9\xa2.0.1", voUnreadable},  // an Arabic-Indic digit is not one of ours
    {"", "2.0.0", voUnreadable},
};

}  // namespace

TEST(VersionCompare, ComparesNumberByNumber) {
    for (const VersionCase& c : VersionCases) {
        EXPECT_EQ(CompareVersions(QString::fromUtf8(c.own), QString::fromUtf8(c.other)), c.expected)
            << "own " << c.own << " other " << c.other;
        // The other side's readability is only checked when the own side is readable. With the
        // final row's empty own text, the order is voUnreadable whatever the other side holds, so
        // that row says nothing about the other side.
        if (IsVersionText(QString::fromUtf8(c.own))) {
            EXPECT_EQ(IsVersionText(QString::fromUtf8(c.other)), c.expected != voUnreadable) << c.other;
        }
    }
}

TEST(VersionCompare, SwappingTheSidesSwapsOlderAndNewer) {
    for (const VersionCase& c : VersionCases) {
        const TVersionOrder swapped = CompareVersions(QString::fromUtf8(c.other), QString::fromUtf8(c.own));
        // Newer and older trade places when the sides swap, while voEqual and voUnreadable stay as
        // they are. For example, 2.0.0 against 1.9.9 gives voOlder, and swapped it gives voNewer.
        const TVersionOrder expected = c.expected == voNewer   ? voOlder
                                       : c.expected == voOlder ? voNewer
                                                               : c.expected;
        EXPECT_EQ(swapped, expected) << c.own << " / " << c.other;
    }
}

TEST(UpdateAddress, FilesLieInTheDownloadFolderOfTheBase) {
    // The base ends in a slash, and the expected addresses have exactly one slash before download.
    const TUpdateAddress address("http://127.0.0.1:8080/");
    EXPECT_EQ(address.UpdateInfo().toString(), "http://127.0.0.1:8080/download/zorbin/update.ini");
    EXPECT_EQ(address.WhatsNew().toString(), "http://127.0.0.1:8080/download/zorbin/whatsnew.xml");
    EXPECT_EQ(address.ReleasePage().toString(), "http://127.0.0.1:8080/download/zorbin/");
}

TEST(UpdateAddress, EnvironmentReplacesTheCompiledInBase) {
    // The variable is cleared first so that the compiled-in base is read, whatever environment the
    // test started with.
    qunsetenv(TUpdateAddress::EnvironmentOverride);
    const QString compiledIn = TUpdateAddress().Base();
    EXPECT_TRUE(compiledIn.startsWith("https://")) << compiledIn.toStdString();

    // A base without a trailing slash still gets exactly one slash before download, as the
    // expected address shows.
    qputenv(TUpdateAddress::EnvironmentOverride, "http://127.0.0.1:9/mirror");
    EXPECT_EQ(TUpdateAddress().UpdateInfo().toString(),
              "http://127.0.0.1:9/mirror/download/zorbin/update.ini");
    // An override made only of blanks is ignored, and the compiled-in base comes back.
    qputenv(TUpdateAddress::EnvironmentOverride, "  ");
    EXPECT_EQ(TUpdateAddress().Base(), compiledIn);
    // The variable is cleared again so that later tests see the compiled-in base.
    qunsetenv(TUpdateAddress::EnvironmentOverride);
}
