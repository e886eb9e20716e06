#include <gtest/gtest.h>

#include "engine/job/OptionLines.h"

namespace {

struct TLinesCase {
    const char* Text;
    std::vector<TOptionLine> Expected;
};

class OptionLinesTest : public ::testing::TestWithParam<TLinesCase> {};

TEST_P(OptionLinesTest, CutsTextIntoNamesAndValues) {
    EXPECT_EQ(ParseOptionLines(GetParam().Text), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionLinesTest,
    ::testing::Values(
        // The literal "<CRLF>" separates lines like a real line break.
        TLinesCase{"vcodec=libx264<CRLF>b=800000", {{"vcodec", "libx264"}, {"b", "800000"}}},
        TLinesCase{"ACodec=copy", {{"acodec", "copy"}}}, TLinesCase{"vn", {{"vn", ""}}},
        TLinesCase{"vn=0", {{"vn", "0"}}},
        // Every break form; a trailing break gives no extra line; surrounding blanks trimmed.
        TLinesCase{"  a=1\r\nb=2\rc=3\nd=4\r\n  ", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        // An empty line in the middle is a line with an empty name.
        TLinesCase{"a=1\n\nb=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        TLinesCase{"a=1<CRLF><CRLF>b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        // Split at the first "="; the value is kept as it is, case and blanks included.
        TLinesCase{"Metadata=Title=A B ", {{"metadata", "Title=A B"}}},
        TLinesCase{"vf=scale=320:240,Hflip\nX= y ", {{"vf", "scale=320:240,Hflip"}, {"x", " y"}}},
        TLinesCase{"", {}}, TLinesCase{"<CRLF>", {{"", ""}}}));

TEST(OptionLines, BooleanValueZeroIsOffEverythingElseOn) {
    EXPECT_FALSE(OptionIsOn("0"));
    EXPECT_TRUE(OptionIsOn(""));
    EXPECT_TRUE(OptionIsOn("1"));
    EXPECT_TRUE(OptionIsOn("no"));
}

}  // namespace
