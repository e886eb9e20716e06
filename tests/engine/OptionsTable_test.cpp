// The option table itself: every entry is reachable by its exact name and accepted in its scope,
// and names outside it fall through to the library options.

#include <QDir>
#include <algorithm>
#include <map>
#include <set>

#include "JobTestSupport.h"
#include "engine/core/EngineError.h"
#include "engine/core/FFLogger.h"
#include "engine/job/OptionTable.h"

using jobtest::ErrorOf;
using jobtest::NewJob;

namespace {

// Collects what the jobs log at information level and above while it lives.
class TLogLines {
public:
    // Saves the log level, lowers it to info, turns SetTriggerEventInMainThread off and collects
    // each line's text; the tests read lines_ right after each call returns.
    TLogLines() {
        TFFLogger& log = TFFLogger::Instance();
        previousLevel_ = log.LogLevel();
        log.SetLogLevel(llInfo);
        log.SetTriggerEventInMainThread(false);
        log.SetOnLog(
            [this](const void*, TThreadID, TLogLevel, const std::string& text) { lines_.push_back(text); });
    }
    // The handler is cleared first so the logger stops calling into this object before it goes
    // away.
    ~TLogLines() {
        TFFLogger::Instance().SetOnLog(nullptr);
        TFFLogger::Instance().SetLogLevel(previousLevel_);
    }
    // Only a whole line that matches exactly counts.
    bool Contains(const std::string& text) const {
        return std::find(lines_.begin(), lines_.end(), text) != lines_.end();
    }

private:
    std::vector<std::string> lines_;
    // Level in effect before the collector was created, restored by the destructor.
    TLogLevel previousLevel_;
};

// Names must be unique and FindJobOption must return the table's own entry, not a copy.
TEST(OptionTable, EveryNameIsFoundOnlyExactly) {
    std::set<std::string> seen;
    for (const TOptionDef& option : JobOptionTable()) {
        EXPECT_TRUE(seen.insert(option.Name).second) << "twice in the table: " << option.Name;
        EXPECT_EQ(FindJobOption(option.Name), &option) << option.Name;
        ASSERT_NE(option.Handler, nullptr) << option.Name;
    }
    // Lookup is exact: case and trailing blanks matter, and library option names such as crf and g
    // are not in the table.
    for (const char* name : {"", "foo", "VCODEC", "Vn", "vcodec ", "crf", "g"})
        EXPECT_EQ(FindJobOption(name), nullptr) << name;
}

TEST(OptionTable, NamesOutsideTheTableAreRejectedAsBefore) {
    auto job = NewJob();
    // SetOption gives the same unrecognized-option text for these names instead of lowering or
    // trimming them.
    for (const char* name : {"foo", "VCODEC", "vcodec "})
        EXPECT_EQ(ErrorOf([&] { job->SetOption(name, "1"); }),
                  FormatText("Unrecognized option \"%s\"", name));
}

// A value each entry accepts: by the kind of value for the generic entries, by name for the others.
class OptionSamples {
public:
    explicit OptionSamples(const QString& presetFile) {
        // Sixty-four eights, one per entry of an 8 x 8 matrix: "8" then 63 times ",8".
        std::string matrix = "8";
        for (int i = 1; i < 64; ++i) matrix += ",8";
        const std::string preset = jobtest::Utf8(presetFile);
        // Samples for the Custom entries by name; the four preset options all point at the file
        // the test wrote.
        custom_ = {{"loglevel", "info"},
                   {"t", "1"},
                   {"itsscale", "0:2"},
                   {"fs", "1000000"},
                   {"copytb", "1"},
                   {"muxdelay", "0.5"},
                   {"muxpreload", "0.5"},
                   {"timelimit", "10"},
                   {"map", "0:0"},
                   {"map_metadata", "0:0"},
                   {"map_meta_data", "0,s0:0"},
                   {"map_chapters", "0:0"},
                   {"streamid", "0:33"},
                   {"vtag", "xvid"},
                   {"atag", "1"},
                   {"stag", "text"},
                   {"b", "800k"},
                   {"vb", "800k"},
                   {"ab", "128k"},
                   {"maxrate", "1M"},
                   {"minrate", "0"},
                   {"bufsize", "1M"},
                   {"bt", "100k"},
                   {"abt", "10k"},
                   {"r", "25"},
                   {"s", "320x240"},
                   {"aspect", "4:3"},
                   {"pix_fmt", "yuv420p"},
                   {"qscale", "4"},
                   {"me_threshold", "1"},
                   {"pass", "1"},
                   {"vstats", "0"},
                   {"intra_matrix", matrix},
                   {"inter_matrix", matrix},
                   {"sample_fmt", "s16"},
                   {"absf", "aac_adtstoasc"},
                   {"vbsf", "h264_mp4toannexb"},
                   {"sbsf", "null"},
                   {"apre", preset},
                   {"vpre", preset},
                   {"spre", preset},
                   {"fpre", preset},
                   {"target", "pal-dvd"},
                   {"threads", "2"},
                   {"metadata", "title=x"},
                   {"newvideo", ""},
                   {"newaudio", ""},
                   {"newsubtitle", ""},
                   {"newdata", ""}};
    }

    // False when the entry has no sample here: a new hand-written option needs one.
    bool Find(const TOptionDef& option, std::string& value) const {
        // One sample per generic kind; a kind missing here also makes Find return false.
        static const std::map<TOptionKind, std::string> kByKind = {
            {TOptionKind::None, ""},      {TOptionKind::Flag, "1"},    {TOptionKind::Int, "3"},
            {TOptionKind::Count, "2"},    {TOptionKind::Float, "1.5"}, {TOptionKind::Text, "x"},
            {TOptionKind::Duration, "2"}, {TOptionKind::Date, "now"}};
        // Custom entries take only a sample keyed by their exact name.
        if (option.Kind == TOptionKind::Custom) {
            const auto found = custom_.find(option.Name);
            if (found == custom_.end()) return false;
            value = found->second;
            return true;
        }
        const auto found = kByKind.find(option.Kind);
        if (found == kByKind.end()) return false;
        value = found->second;
        return true;
    }

private:
    std::map<std::string, std::string> custom_;
};

// The frame-hook option loads a module; its cases live with the hook tests.
const std::set<std::string> kCoveredElsewhere = {"vhook"};

// Each entry runs on its own new job, so no option sees another's effect, and the expected outcome
// depends only on the scope.
TEST(OptionTable, EveryEntryIsAcceptedInItsScope) {
    testsupport::TempDir dir;
    const QString preset = dir.File("sample.ffpreset");
    ASSERT_TRUE(jobtest::WriteText(preset, "# sample\nvcodec=mpeg4\ng=12\n"));
    const OptionSamples samples(preset);
    TLogLines log;

    for (const TOptionDef& option : JobOptionTable()) {
        if (kCoveredElsewhere.count(option.Name)) continue;
        std::string value;
        // The assert stops the whole test at the first entry with no sample.
        ASSERT_TRUE(samples.Find(option, value)) << "no sample value for " << option.Name;
        auto job = NewJob();
        const std::string error = ErrorOf([&] { job->SetOption(option.Name, value); });
        switch (option.Scope) {
            case TOptionScope::Ignored:
                EXPECT_EQ(error, "") << option.Name;
                // One collector serves the whole loop; since names are unique and matching is
                // exact, the line can only come from this entry.
                EXPECT_TRUE(log.Contains(std::string("Do nothing: option - ") + option.Name)) << option.Name;
                break;
            case TOptionScope::Removed:
                // rfind from position 0 checks that the error starts with the prefix.
                EXPECT_EQ(error.rfind("Removed, use the ", 0), 0u) << option.Name << ": " << error;
                break;
            case TOptionScope::Output:
                // Adds to an output, so there must be one.
                EXPECT_EQ(error, "At least one output file must be specified") << option.Name;
                break;
            case TOptionScope::Job:
            case TOptionScope::File:
                // Job and File entries succeed on a job with no files at all.
                EXPECT_EQ(error, "") << option.Name << "=" << value;
                break;
        }
    }
}

// Options kept for old option lines that do nothing here still say so.
TEST(OptionTable, IgnoredAndDeprecatedOptionsSaySo) {
    struct TCase {
        const char* Name;
        const char* Value;
        const char* Line;
    };
    // b=800 and ab=64 are accepted but warned about as too low, the values looking like kbit/s.
    const TCase cases[] = {
        {"me_threshold", "3",
         "me_threshold: the option is ignored; the encoders of this library no longer have it"},
        {"copytb", "1", "copytb: the option is ignored; the time bases are chosen as usual"},
        {"timelimit", "5", "Warning: -timelimit not implemented on Windows"},
        {"map_meta_data", "0:0",
         "-map_meta_data is deprecated and will be removed soon. Use -map_metadata instead."},
        {"b", "800",
         "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"},
        {"ab", "64",
         "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"},
        {"y", "", "Do nothing: option - y"},
    };
    for (const TCase& c : cases) {
        // A new collector per case, so a line logged by an earlier case cannot satisfy Contains.
        TLogLines log;
        auto job = NewJob();
        // Each case must succeed with no error text and log its exact line.
        EXPECT_EQ(ErrorOf([&] { job->SetOption(c.Name, c.Value); }), "") << c.Name;
        EXPECT_TRUE(log.Contains(c.Line)) << c.Name;
    }
    // Switched off, copytb has nothing to warn about.
    TLogLines log;
    auto job = NewJob();
    job->SetOption("copytb", "0");
    EXPECT_FALSE(log.Contains("copytb: the option is ignored; the time bases are chosen as usual"));
    EXPECT_FALSE(job->State().Settings.CopyTb);
}

// Generic entries store into the job's settings, which outlast the files added.
TEST(OptionTable, GenericEntriesStoreTheirValues) {
    auto job = NewJob();
    // An empty value turns shortest on and "0" turns isync off; vframes is stored under the video
    // media type.
    job->SetOption("shortest", "");
    job->SetOption("isync", "0");
    job->SetOption("vsync", "2");
    job->SetOption("dts_delta_threshold", "2.5");
    job->SetOption("aq", "3");
    job->SetOption("passlogfile", "two pass");
    job->SetOption("vframes", "12");
    const TJobSettings& settings = job->State().Settings;
    EXPECT_TRUE(settings.Shortest);
    EXPECT_FALSE(settings.InputSync);
    EXPECT_EQ(settings.VideoSyncMethod, 2);
    EXPECT_DOUBLE_EQ(settings.DtsDeltaThreshold, 2.5);
    EXPECT_FLOAT_EQ(settings.AudioQScale, 3.0f);
    EXPECT_EQ(settings.PassLogFile, "two pass");
    EXPECT_EQ(settings.MaxFrames[AVMEDIA_TYPE_VIDEO], 12);
    // A non-numeric vsync is refused with the option name and the text found.
    EXPECT_EQ(ErrorOf([&] { job->SetOption("vsync", "often"); }),
              "Expected number for vsync but found: often");
    // ar accepts 0 to 2147483647, the largest int, so -1 is refused.
    EXPECT_EQ(ErrorOf([&] { job->SetOption("ar", "-1"); }),
              "The value for ar was -1 which is not within 0 - 2147483647");
    EXPECT_EQ(ErrorOf([&] { job->SetOption("ss", "later"); }),
              "Invalid duration specification for ss: later");
    // A refused value leaves the earlier setting untouched: vsync is still 2 after "often".
    EXPECT_EQ(settings.VideoSyncMethod, 2);
}

}  // namespace
