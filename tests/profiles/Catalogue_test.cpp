// Integrity of the catalogue that ships beside the executable: every format must be loadable,
// consistent with its own lists, and encodable by the linked FFmpeg.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "common/AppPaths.h"
#include "engine/core/FFPtr.h"
#include "jobs/CodecMap.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "support/TestSupport.h"

namespace {

// Holds the shipped formats and groups with any load error texts; it is built once and shared by
// every test.
struct Shipped {
    TFormatList formats;
    TGroupList groups;
    QString error;
};

const Shipped& Catalogue() {
    // A function-local static, so the files are read on the first call only. The executable folder
    // is set to the test data first, so that the catalogue and group paths point there. Each
    // failed load appends its text to s.error.
    static const Shipped shipped = [] {
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        Shipped s;
        QString error;
        if (!LoadFormatList(CatalogueFilePath(), s.formats, &error)) s.error += error;
        if (!LoadGroups(GroupFilePath(), s.groups, &error)) s.error += error;
        return s;
    }();
    return shipped;
}

// Gives the ID and name, used to say which format failed.
std::string Label(const TFormatInfo& f) { return QString("%1 %2").arg(f.ID).arg(f.Name).toStdString(); }

const QRegularExpression kSize("^(\\d+)x(\\d+)$");
const QRegularExpression kFps("^(\\d+(\\.\\d+)?) fps$");
const QRegularExpression kKbps("^(\\d+) kbps$");
const QRegularExpression kHz("^(\\d+) Hz$");
// Matches a count, then Channel or Channels, then a description starting with a non-space
// character.
const QRegularExpression kChannels("^(\\d+) Channels? \\S.*$");

// Returns the text before the first space as an int, e.g. 44100 from "44100 Hz", or 0 when that
// text is not a number.
int LeadingNumber(const QString& item) { return item.section(' ', 0, 0).toInt(); }

// Maps the catalogue item to an encoder name and looks it up in the linked FFmpeg. The target and
// norm outputs are not used here, and an unmapped item gives nullptr, just like a missing encoder.
const AVCodec* VideoEncoderFor(const QString& item) {
    int target = 0, norm = 0;
    const std::string name = MapVideoCodec(item.toStdString(), target, norm);
    return name.empty() ? nullptr : avcodec_find_encoder_by_name(name.c_str());
}

const AVCodec* AudioEncoderFor(const QString& item) {
    const std::string name = MapAudioCodec(item.toStdString());
    return name.empty() ? nullptr : avcodec_find_encoder_by_name(name.c_str());
}

// The muxer the engine picks for the format's output file.
const AVOutputFormat* MuxerFor(const TFormatInfo& f) {
    if (f.Name == "PSP") return av_guess_format("psp", nullptr, nullptr);
    // Other formats are matched by the extension of a made-up file name, e.g. ".mp4" becomes
    // "x.mp4".
    return av_guess_format(nullptr, ("x" + f.Format).toUtf8().constData(), nullptr);
}

}  // namespace

TEST(ShippedCatalogue, LoadsCompletely) {
    const Shipped& s = Catalogue();
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    // These are lower bounds only, so adding formats or groups keeps this test passing.
    EXPECT_GE(s.formats.size(), 60u);
    EXPECT_GE(s.groups.size(), 10u);
}

TEST(ShippedCatalogue, IdsAndGroupsAreConsistent) {
    const Shipped& s = Catalogue();
    // Groups are keyed by their order, which must be unique; formats name their group by this same
    // key.
    std::map<int, const TGroupFormat*> groups;
    for (const TGroupFormat& g : s.groups) {
        EXPECT_TRUE(groups.emplace(g.order, &g).second) << "duplicate group order " << g.order;
        EXPECT_FALSE(g.Name.isEmpty());
        EXPECT_FALSE(g.IconImage.isNull()) << "icon of group " << g.Name.toStdString();
    }
    ASSERT_TRUE(groups.count(kRecentGroupOrder));
    ASSERT_TRUE(groups.count(kUserGroupOrder));
    // The recent and user groups have format type 2 and the audio group has type 0; no shipped
    // format may sit in the two remembered groups.
    EXPECT_EQ(groups[kRecentGroupOrder]->FormatType, 2);
    EXPECT_EQ(groups[kUserGroupOrder]->FormatType, 2);
    ASSERT_TRUE(groups.count(kAudioGroupID));
    EXPECT_EQ(groups[kAudioGroupID]->FormatType, 0);

    QSet<int> ids;
    QSet<QString> icons;
    bool hasPsp = false;
    // Each format needs a unique ID from 1 to kLastCatalogueID and must not be hidden. Its group
    // must exist and share its format type. Its extension must begin with a dot. Its 80x80 icon
    // must have a file name no other format uses, compared without case.
    for (const TFormatInfo& f : s.formats) {
        EXPECT_FALSE(ids.contains(f.ID)) << "duplicate ID " << f.ID;
        ids.insert(f.ID);
        EXPECT_GT(f.ID, 0);
        EXPECT_LE(f.ID, kLastCatalogueID) << Label(f);
        EXPECT_FALSE(f.Skip) << Label(f) << " ships hidden";
        ASSERT_TRUE(groups.count(f.GroupID)) << Label(f) << " names no group";
        EXPECT_EQ(f.FormatType, groups[f.GroupID]->FormatType) << Label(f);
        EXPECT_NE(f.GroupID, kRecentGroupOrder) << Label(f);
        EXPECT_NE(f.GroupID, kUserGroupOrder) << Label(f);
        EXPECT_TRUE(f.Format.startsWith('.') && f.Format.size() > 1) << Label(f);
        EXPECT_FALSE(icons.contains(f.ICON.toLower())) << "shared icon " << f.ICON.toStdString();
        icons.insert(f.ICON.toLower());
        EXPECT_EQ(f.IconImage.size(), QSize(80, 80)) << "icon of " << Label(f);
        hasPsp = hasPsp || f.Name == "PSP";
    }
    EXPECT_TRUE(hasPsp);

    TFormatInfo def;
    // FindFormat looks the default ID up in the profile state's copy of the catalogue; the default
    // must be MP4 with H.264 and AAC.
    TProfileState profiles;
    profiles.Catalogue = s.formats;
    ASSERT_TRUE(profiles.FindFormat(kDefaultFormatID, def));
    EXPECT_EQ(def.Format, ".mp4");
    EXPECT_EQ(def.VideoEncoder, "h.264");
    EXPECT_EQ(def.AudioEncoder, "aac");

    // Every listed group except the remembered ones has formats to show.
    TGroupList marked = s.groups;
    MarkEmptyGroups(marked, s.formats);
    for (const TGroupFormat& g : marked) EXPECT_FALSE(g.IsEmpty) << g.Name.toStdString();
}

TEST(ShippedCatalogue, ListsParseAndHoldTheirDefaults) {
    for (const TFormatInfo& f : Catalogue().formats) {
        SCOPED_TRACE(Label(f));
        // Audio-only is decided by the group alone: exactly those formats have empty video lists
        // and no video default.
        const bool audioOnly = f.GroupID == kAudioGroupID;
        EXPECT_EQ(f.VideoEncoderList.isEmpty(), audioOnly);
        EXPECT_EQ(f.VideoEncoder.isEmpty(), audioOnly);
        // Every comma item must match its pattern; "Keep original" is allowed only in the video
        // lists.
        const auto checkItems = [](const QString& list, const QRegularExpression& form, bool keepAllowed) {
            for (const QString& item : SplitCommaList(list))
                EXPECT_TRUE(form.match(item).hasMatch() || (keepAllowed && item == "Keep original"))
                    << "item \"" << item.toStdString() << "\" of " << list.toStdString();
        };
        if (!audioOnly) {
            checkItems(f.ResolutionList, kSize, true);
            checkItems(f.FrameRateList, kFps, true);
            checkItems(f.VideoBitRateList, kKbps, true);
            const QStringList encoders = SplitCommaList(f.VideoEncoderList);
            EXPECT_TRUE(encoders.contains(f.VideoEncoder));
            EXPECT_TRUE(SplitCommaList(f.ResolutionList).contains(f.Resolution))
                << f.Resolution.toStdString();
            // The default frame rate is stored without its unit and the default bitrate as a
            // number, with -1 meaning Keep original, so both are rebuilt into list text before the
            // lookup.
            const QString fps = f.FrameRate == "Keep original" ? f.FrameRate : f.FrameRate + " fps";
            EXPECT_TRUE(SplitCommaList(f.FrameRateList).contains(fps)) << f.FrameRate.toStdString();
            const QString vbr =
                f.VideoBitrate == -1 ? QString("Keep original") : QString("%1 kbps").arg(f.VideoBitrate);
            EXPECT_TRUE(SplitCommaList(f.VideoBitRateList).contains(vbr)) << f.VideoBitrate;
            // Sizes in the list must have even width and height.
            for (const QString& item : SplitCommaList(f.ResolutionList)) {
                const auto m = kSize.match(item);
                if (m.hasMatch()) {
                    EXPECT_TRUE(m.captured(1).toInt() % 2 == 0 && m.captured(2).toInt() % 2 == 0)
                        << item.toStdString();
                }
            }
            // Norm-linked lists: resolution and frame rate follow the encoder choice by position.
            if (f.VideoEncoderList.contains("PAL")) {
                // With PAL or NTSC encoder items, item i of the resolution and frame-rate lists
                // belongs to encoder i, so the defaults sit at the default encoder's index. PAL
                // items take 720x576 at 25 fps and NTSC items take 720x480 at 29.97 fps.
                const int index = static_cast<int>(encoders.indexOf(f.VideoEncoder));
                ASSERT_EQ(SplitCommaList(f.ResolutionList).size(), encoders.size());
                ASSERT_EQ(SplitCommaList(f.FrameRateList).size(), encoders.size());
                EXPECT_EQ(SplitCommaList(f.ResolutionList)[index], f.Resolution);
                EXPECT_EQ(SplitCommaList(f.FrameRateList)[index], f.FrameRate + " fps");
                for (int i = 0; i < encoders.size(); ++i) {
                    const bool pal = encoders[i].contains("PAL");
                    EXPECT_TRUE(pal || encoders[i].contains("NTSC")) << encoders[i].toStdString();
                    EXPECT_EQ(SplitCommaList(f.ResolutionList)[i], pal ? "720x576" : "720x480");
                    EXPECT_EQ(SplitCommaList(f.FrameRateList)[i], pal ? "25 fps" : "29.97 fps");
                }
            }
        }
        // Audio lists have no Keep original item, and their defaults are numbers turned into "N
        // Hz" and "N kbps" text.
        checkItems(f.SampleRateList, kHz, false);
        checkItems(f.ChannelList, kChannels, false);
        checkItems(f.AudioBitRateList, kKbps, false);
        EXPECT_TRUE(SplitCommaList(f.AudioEncoderlist).contains(f.AudioEncoder));
        EXPECT_TRUE(SplitCommaList(f.SampleRateList).contains(QString("%1 Hz").arg(f.SampleRate)));
        EXPECT_TRUE(SplitCommaList(f.AudioBitRateList).contains(QString("%1 kbps").arg(f.AudioBitrate)));
        bool channelListed = false;
        // Channel items carry text after the count, so the default is matched by its leading
        // number.
        for (const QString& item : SplitCommaList(f.ChannelList))
            channelListed |= LeadingNumber(item) == f.Channel;
        EXPECT_TRUE(channelListed) << f.Channel;
    }
}

TEST(ShippedCatalogue, EveryEncoderChoiceExistsAndAcceptsItsLists) {
    // Each format needs a muxer for its extension. Each encoder item must map to an encoder in the
    // linked FFmpeg that the muxer can hold. That encoder must also take every frame rate, size,
    // sample rate and channel count the format lists, where the codec publishes such limits.
    for (const TFormatInfo& f : Catalogue().formats) {
        SCOPED_TRACE(Label(f));
        const AVOutputFormat* muxer = MuxerFor(f);
        ASSERT_NE(muxer, nullptr) << "no muxer for " << f.Format.toStdString();
        const auto checkMuxer = [&](const AVCodec* codec, const QString& item) {
            // 0 means the muxer knows it cannot store the codec; negative means it cannot tell.
            EXPECT_NE(avformat_query_codec(muxer, codec->id, FF_COMPLIANCE_NORMAL), 0)
                << muxer->name << " cannot hold " << item.toStdString();
        };
        for (const QString& item : SplitCommaList(f.VideoEncoderList)) {
            // An empty video list is skipped here; an empty item inside a non-empty list still
            // goes to the lookup and fails.
            if (item.isEmpty() && f.VideoEncoderList.isEmpty()) continue;
            if (item == kCopyEncoderChoice) continue;  // not an encoder: the source's stream goes as it is
            const AVCodec* codec = VideoEncoderFor(item);
            ASSERT_NE(codec, nullptr) << "video encoder item " << item.toStdString();
            checkMuxer(codec, item);
            if (codec->supported_framerates) {
                for (const QString& fps : SplitCommaList(f.FrameRateList)) {
                    if (fps == "Keep original") continue;
                    const double wanted = fps.section(QLatin1Char(' '), 0, 0).toDouble();
                    bool supported = false;
                    // supported_framerates ends with a zero numerator. A rate within 0.01 counts,
                    // so "29.97 fps" matches 30000/1001 = 29.97003.
                    for (const AVRational* r = codec->supported_framerates; r->num; ++r)
                        supported |= std::fabs(av_q2d(*r) - wanted) < 0.01;
                    EXPECT_TRUE(supported) << item.toStdString() << " at " << fps.toStdString();
                }
            }
            if (codec->id == AV_CODEC_ID_H263) {
                // These are the fixed picture sizes H.263 can encode.
                static const QStringList h263Sizes{"128x96", "176x144", "352x288", "704x576", "1408x1152"};
                for (const QString& size : SplitCommaList(f.ResolutionList))
                    EXPECT_TRUE(h263Sizes.contains(size)) << "H.263 cannot encode " << size.toStdString();
            }
        }
        for (const QString& item : SplitCommaList(f.AudioEncoderlist)) {
            if (item == kCopyEncoderChoice) continue;
            const AVCodec* codec = AudioEncoderFor(item);
            ASSERT_NE(codec, nullptr) << "audio encoder item " << item.toStdString();
            checkMuxer(codec, item);
            if (codec->supported_samplerates) {
                for (const QString& rate : SplitCommaList(f.SampleRateList)) {
                    bool supported = false;
                    // The sample-rate array ends with 0; "48000 Hz" is compared as 48000.
                    for (const int* r = codec->supported_samplerates; *r; ++r)
                        supported |= *r == LeadingNumber(rate);
                    EXPECT_TRUE(supported) << item.toStdString() << " at " << rate.toStdString();
                }
            }
            if (codec->ch_layouts) {
                for (const QString& channels : SplitCommaList(f.ChannelList)) {
                    bool supported = false;
                    // The layout array ends with a layout of 0 channels, and only channel counts
                    // are compared.
                    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l)
                        supported |= l->nb_channels == LeadingNumber(channels);
                    EXPECT_TRUE(supported) << item.toStdString() << " with " << channels.toStdString();
                }
            }
        }
    }
}

// Each preset file, read from the test data, must hold at least one key=value line. libx264 must
// accept each key with its value through av_opt_set, which also searches the encoder's private
// options.
TEST(ShippedCatalogue, X264PresetFilesHoldValidOptions) {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(x264, nullptr);
    for (const char* name : {"lib-base.dll", "lib-base-u.dll", "lib-base-v.dll"}) {
        SCOPED_TRACE(name);
        AppPaths::Instance().SetExeDir(testsupport::DataDir());
        QFile file(AppPaths::Instance().DataFile(QString("LibAV/") + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        ff::CodecContextPtr context(avcodec_alloc_context3(x264));
        ASSERT_TRUE(context);
        int options = 0;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#')) continue;
            // The key must be non-empty, so '=' cannot come first, and the value after it must be
            // non-empty.
            const qsizetype eq = line.indexOf('=');
            ASSERT_GT(eq, 0) << line.toStdString();
            const QString key = line.left(eq), value = line.mid(eq + 1);
            ASSERT_FALSE(value.isEmpty()) << line.toStdString();
            EXPECT_GE(av_opt_set(context.get(), key.toUtf8().constData(), value.toUtf8().constData(),
                                 AV_OPT_SEARCH_CHILDREN),
                      0)
                << line.toStdString();
            ++options;
        }
        EXPECT_GT(options, 0);
    }
}

TEST(ShippedCatalogue, SavingSkipFlagsTouchesOnlyTheToggledAttribute) {
    testsupport::TempDir dir(true);
    const QString path = dir.File("Format.dat");
    ASSERT_TRUE(QFile::copy(testsupport::DataDir() + "/Format.dat", path));
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();

    // Works on a copy, so the shared catalogue stays unchanged for the other tests.
    TFormatList catalogue = Catalogue().formats;
    ASSERT_TRUE(SaveSkipFlags(path, catalogue));
    QFile same(path);
    ASSERT_TRUE(same.open(QIODevice::ReadOnly));
    EXPECT_EQ(same.readAll(), before) << "an untouched catalogue is saved byte for byte as shipped";
    same.close();

    // Toggling one format must change only its Skip attribute. The text ID="n" Skip="0" has to
    // appear exactly once and becomes Skip="-1", with every other byte as shipped.
    catalogue[5].Skip = true;
    ASSERT_TRUE(SaveSkipFlags(path, catalogue));
    QFile changed(path);
    ASSERT_TRUE(changed.open(QIODevice::ReadOnly));
    QByteArray expected = before;
    const QByteArray from = "ID=\"" + QByteArray::number(catalogue[5].ID) + "\" Skip=\"0\"";
    ASSERT_EQ(expected.count(from), 1);
    expected.replace(from, "ID=\"" + QByteArray::number(catalogue[5].ID) + "\" Skip=\"-1\"");
    EXPECT_EQ(changed.readAll(), expected);
}
