/*
 * Checks the ten-line system information block: a rule of 69 '=' signs, seven lines whose labels
 * are padded to 17 characters in a set order, a closing rule and an empty line. A second test
 * checks the shapes of the values: a non-empty system description, memory in whole megabytes,
 * short language and country values, and width X height metrics.
 */
#include "app/SystemInfo.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "base/ProgramVersion.h"

TEST(SystemInfo, BlockHasTheLabelsInOrderPaddedTo17) {
    const QStringList lines = SystemInfoLines();
    ASSERT_EQ(lines.size(), 10);
    const QString rule(69, '=');
    EXPECT_EQ(lines[0], rule);
    EXPECT_EQ(lines[8], rule);
    EXPECT_EQ(lines[9], QString());
    const char* const labels[] = {
        "System Version:  ", "Memory:          ", "Language:        ", "Country:         ",
        "Metrics:         ", "Flash Player:    ", "Program Version: "};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(strlen(labels[i]), 17u);
        EXPECT_TRUE(lines[i + 1].startsWith(labels[i])) << lines[i + 1].toStdString();
    }
    // The Flash Player line carries its label and no value.
    EXPECT_EQ(lines[6], "Flash Player:    ");
    EXPECT_EQ(lines[7],
              QString::asprintf("Program Version: %d.%d.%d.%d", ZORBIN_VERSION_MAJOR, ZORBIN_VERSION_MINOR,
                                ZORBIN_VERSION_RELEASE, ZORBIN_VERSION_BUILD));
}

TEST(SystemInfo, ValuesHaveTheirShapes) {
    const QStringList lines = SystemInfoLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_GT(lines[1].size(), 17) << "no system description";
    const QRegularExpression memory(R"(^Memory:          [1-9]\d* MB$)");
    EXPECT_TRUE(memory.match(lines[2]).hasMatch()) << lines[2].toStdString();
    // Language and country values are at most 18 characters after the 17-character label.
    EXPECT_LE(lines[3].size(), 17 + 18);
    EXPECT_LE(lines[4].size(), 17 + 18);
    const QRegularExpression metrics(R"(^Metrics:         \d+ X \d+$)");
    EXPECT_TRUE(metrics.match(lines[5]).hasMatch()) << lines[5].toStdString();
}
