#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

namespace {

TEST(ErrorText, SpotTable) {
    const std::pair<int, const char*> cases[] = {
        {-2, "No such file or directory"},
        {-13, "Permission denied"},
        {-22, "Invalid argument / Invalid data found when processing input"},
        {-28, "No space left on device"},
        {-131, "State not recoverable"},
        {-81, ".lib section in a.out corrupted"},
        {AVERROR_EOF, "End of file"},
        {AVERROR_INVALIDDATA, "Invalid data found when processing input"},
        {AVERROR_DECODER_NOT_FOUND, "Decoder not found"},
        {AVERROR_ENCODER_NOT_FOUND, "Encoder not found"},
        {AVERROR_PATCHWELCOME, "Not yet implemented in FFmpeg, patches welcome"},
        {AVERROR_BSF_NOT_FOUND, "Bitstream filter not found"},
        {AVERROR_FILTER_NOT_FOUND, "Filter not found"},
        {AVERROR_DEMUXER_NOT_FOUND, "Demuxer not found"},
        {AVERROR_PROTOCOL_NOT_FOUND, "Protocol not found"},
        {AVERROR_STREAM_NOT_FOUND, "Stream not found"},
        {AVERROR_EXIT, "Immediate exit requested"},
        {AVERROR_OPTION_NOT_FOUND, "Option not found"},
        {AVERROR_MUXER_NOT_FOUND, "Muxer not found"},
        {-10060, "Connection timed out"},
        {-10071, "Object is remote"},
        {-10013, "Permission denied"},
        {-10035, "WSAEWOULDBLOCK"},
        {-11004, "WSANO_DATA"},
        // Tagged codes of the current libraries keep the libraries' words.
        {AVERROR_BUG, "Internal bug, should not have happened"},
        {AVERROR_HTTP_NOT_FOUND, "Server returned 404 Not Found"},
    };
    for (auto [code, text] : cases)
        EXPECT_EQ(ErrorText("out.avi", code), std::string("out.avi: ") + text) << code;
}

TEST(ErrorText, CodesOutsideTheTableGiveTheirNumber) {
    for (int code : {-32, -33, -41, -42, -58, -132, -10000, -10072, -12000, 0, 5}) {
        EXPECT_EQ(ErrorText("out.avi", code), FormatText("out.avi: Error number %d occurred", code)) << code;
    }
}

TEST(ErrorText, TheTableHoldsAllErrorNumbers) {
    // 126 system error numbers, 41 socket numbers sharing their texts, 21 named socket numbers.
    int known = 0;
    for (int code = -1; code >= -12000; --code)
        if (ErrorMessage(code).rfind("Error number", 0) != 0) ++known;
    EXPECT_EQ(known, 188);
}

TEST(TimeText, Table) {
    const std::pair<int64_t, const char*> cases[] = {
        {3723004000LL, "01:02:03.004"},
        {90000000000LL, "25:00:00.000"},
        {NoTime, "N/A"},
        {0, "00:00:00.000"},
        {999, "00:00:00.000"},
        {1000, "00:00:00.001"},
        {59999999, "00:00:59.999"},
        {-1500000, "-00:00:01.500"},
        {360000000000000LL, "100000:00:00.000"},
    };
    for (auto [time, text] : cases) EXPECT_EQ(TimeText(time), text) << time;
    EXPECT_EQ(NoTime, static_cast<int64_t>(0x8000000000000000ULL));
    EXPECT_EQ(NoTime, AV_NOPTS_VALUE);
}

TEST(MediaTypeName, Table) {
    const std::pair<int, const char*> cases[] = {
        {AVMEDIA_TYPE_VIDEO, "Video"},
        {AVMEDIA_TYPE_AUDIO, "Audio"},
        {AVMEDIA_TYPE_DATA, "Data"},
        {AVMEDIA_TYPE_SUBTITLE, "Subtitle"},
        {AVMEDIA_TYPE_ATTACHMENT, "Attachment"},
        {AVMEDIA_TYPE_UNKNOWN, "Unknown"},
        {5, "Unknown"},
    };
    for (auto [type, name] : cases) EXPECT_EQ(MediaTypeName(type), name) << type;
}

}  // namespace
