/*
 * Checks the engine's text helpers against fixed tables. ErrorText puts a file name before an
 * error message, and ErrorMessage maps negated system and socket numbers to texts. TimeText
 * formats microsecond times, and MediaTypeName names media types. One sweep over every code from
 * -1 to -12000 proves that the table holds nothing beyond the listed entries.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

namespace {

// Each expected string is the file name, ": " and the message. The cases mix negated system
// numbers, socket numbers in the ten-thousands and libavutil's AVERROR constants.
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

// Gaps in the system range, numbers just past each range, and zero or positive codes all fall back
// to the number itself. For example, -32 gives "out.avi: Error number -32 occurred".
TEST(ErrorText, CodesOutsideTheTableGiveTheirNumber) {
    for (int code : {-32, -33, -41, -42, -58, -132, -10000, -10072, -12000, 0, 5}) {
        EXPECT_EQ(ErrorText("out.avi", code), FormatText("out.avi: Error number %d occurred", code)) << code;
    }
}

TEST(ErrorText, TheTableHoldsAllErrorNumbersWithTheirTexts) {
    // System numbers 1 ... 131 without 32, 33, 41, 42 and 58 each have a text of their own.
    std::set<std::string> systemTexts;
    for (int number = 1; number <= 131; ++number) {
        const std::string text = ErrorMessage(-number);
        const bool gap = number == 32 || number == 33 || number == 41 || number == 42 || number == 58;
        // rfind with position 0 works as a starts-with test: gap numbers must start with the
        // fallback prefix and all others must not.
        EXPECT_EQ(text.rfind("Error number", 0) == 0, gap) << number << ": " << text;
        if (!gap) {
            // A set insert fails on a repeat, so any two system numbers sharing a text fail here.
            EXPECT_TRUE(systemTexts.insert(text).second) << number << " repeats " << text;
        }
    }
    // Socket numbers that share the text of a system number.
    const std::pair<int, int> aliases[] = {
        {10004, 4},   {10009, 9},   {10013, 13},  {10014, 14},  {10022, 22},  {10024, 24},  {10036, 115},
        {10037, 114}, {10038, 88},  {10039, 89},  {10040, 90},  {10041, 91},  {10042, 92},  {10043, 93},
        {10044, 94},  {10045, 95},  {10046, 96},  {10047, 97},  {10048, 98},  {10049, 99},  {10050, 100},
        {10051, 101}, {10052, 102}, {10053, 103}, {10054, 104}, {10055, 105}, {10056, 106}, {10057, 107},
        {10058, 108}, {10059, 109}, {10060, 110}, {10061, 111}, {10062, 40},  {10063, 36},  {10064, 112},
        {10065, 113}, {10066, 39},  {10068, 87},  {10069, 122}, {10070, 116}, {10071, 66},
    };
    // Each socket number must read exactly like its system partner. For example, -10060 and -110
    // both give "Connection timed out", as the first table expects.
    for (auto [socket, system] : aliases) EXPECT_EQ(ErrorMessage(-socket), ErrorMessage(-system)) << socket;
    // Socket numbers known by their symbolic names.
    const std::pair<int, const char*> named[] = {
        {10035, "WSAEWOULDBLOCK"},
        {10067, "WSAEPROCLIM"},
        {10091, "WSASYSNOTREADY"},
        {10092, "WSAVERNOTSUPPORTED"},
        {10093, "WSANOTINITIALISED"},
        {10101, "WSAEDISCON"},
        {10102, "WSAENOMORE"},
        {10103, "WSAECANCELLED"},
        {10104, "WSAEINVALIDPROCTABLE"},
        {10105, "WSAEINVALIDPROVIDER"},
        {10106, "WSAEPROVIDERFAILEDINIT"},
        {10107, "WSASYSCALLFAILURE"},
        {10108, "WSASERVICE_NOT_FOUND"},
        {10109, "WSATYPE_NOT_FOUND"},
        {10110, "WSA_E_NO_MORE"},
        {10111, "WSA_E_CANCELLED"},
        {10112, "WSAEREFUSED"},
        {11001, "WSAHOST_NOT_FOUND"},
        {11002, "WSATRY_AGAIN"},
        {11003, "WSANO_RECOVERY"},
        {11004, "WSANO_DATA"},
    };
    for (auto [socket, name] : named) EXPECT_EQ(ErrorMessage(-socket), name) << socket;
    // Nothing else between them has a text.
    int known = 0;
    for (int code = -1; code >= -12000; --code)
        if (ErrorMessage(code).rfind("Error number", 0) != 0) ++known;
    // 126 is the 131 system numbers minus the 5 gaps; 41 aliases and 21 names follow. Any further
    // text anywhere in the sweep changes the total of 188.
    EXPECT_EQ(known, 126 + 41 + 21);
}

// Times are in microseconds, so 3723004000 is 3723.004 s, or 1 h 2 min 3.004 s. A 999 below the
// millisecond truncates to .000. Hours do not wrap at 24: 90000000000 is 90000 s, or 25 h. A
// negative time keeps its sign in front.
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
    // NoTime is the smallest int64, the same value as AV_NOPTS_VALUE, and prints as "N/A" instead
    // of a time.
    EXPECT_EQ(NoTime, static_cast<int64_t>(0x8000000000000000ULL));
    EXPECT_EQ(NoTime, AV_NOPTS_VALUE);
}

// 5 lies past the last named type and reads like AVMEDIA_TYPE_UNKNOWN.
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
