/*
 * Decides whether the parts of a join can be copied one after another without encoding.
 * JoinFitsCopy first rejects fewer than two parts, any part whose stream list is empty, and a
 * first part with neither video nor audio. Then Agree compares each later part's main video and
 * audio stream with the first part's through a table of named tests, stopping at the first test
 * that fails. MemberNeedsEncoding looks only at one member's own option fields.
 */
#include "jobs/JoinCopy.h"

#include <QFileInfo>

namespace {

// A named test of one stream property; the name goes into the reason text when the test fails.
struct TParameter {
    const char* Name;
    bool (*Same)(const TSourceStream&, const TSourceStream&);
};

// What a decoder is set up with: a change mid-stream would show as broken pictures or sound.
constexpr TParameter kVideoParameters[] = {
    {"codec", [](const TSourceStream& a, const TSourceStream& b) { return a.Codec == b.Codec; }},
    {"picture size", [](const TSourceStream& a,
                        const TSourceStream& b) { return a.Width == b.Width && a.Height == b.Height; }},
    {"pixel format",
     [](const TSourceStream& a, const TSourceStream& b) { return a.PixelFormat == b.PixelFormat; }},
    {"profile", [](const TSourceStream& a, const TSourceStream& b) { return a.Profile == b.Profile; }},
    {"codec setup",
     [](const TSourceStream& a, const TSourceStream& b) { return a.SetupHash == b.SetupHash; }},
};
constexpr TParameter kAudioParameters[] = {
    {"codec", [](const TSourceStream& a, const TSourceStream& b) { return a.Codec == b.Codec; }},
    {"sample rate",
     [](const TSourceStream& a, const TSourceStream& b) { return a.SampleRate == b.SampleRate; }},
    {"channel layout",
     [](const TSourceStream& a, const TSourceStream& b) {
         return a.Channels == b.Channels && a.ChannelLayout == b.ChannelLayout;
     }},
    {"profile", [](const TSourceStream& a, const TSourceStream& b) { return a.Profile == b.Profile; }},
    {"codec setup",
     [](const TSourceStream& a, const TSourceStream& b) { return a.SetupHash == b.SetupHash; }},
};

// Only the main stream of kind in each part is compared. If neither part has that kind, they
// agree; if only one has it, they differ. Example: the first part has audio and the third has
// none, so why becomes "only some parts have audio".
template <size_t N>
bool Agree(const TSourceStreams& first, const TSourceStreams& other, TStreamKind kind,
           const TParameter (&parameters)[N], std::string* why) {
    const TSourceStream* a = first.Main(kind);
    const TSourceStream* b = other.Main(kind);
    const char* word = kind == TStreamKind::Video ? "video" : "audio";
    if (!a && !b) return true;
    if (!a || !b) {
        if (why) *why = QStringLiteral("only some parts have %1").arg(QLatin1String(word)).toStdString();
        return false;
    }
    // Tests run in table order, so a codec difference is reported before a size difference, and
    // the part is named by its file name alone.
    for (const TParameter& p : parameters)
        if (!p.Same(*a, *b)) {
            if (why)
                *why = QStringLiteral("the %1 %2 of \"%3\" differs from the first part's")
                           .arg(QLatin1String(word), QLatin1String(p.Name), QFileInfo(other.File).fileName())
                           .toStdString();
            return false;
        }
    return true;
}

}  // namespace

bool JoinFitsCopy(const std::vector<TSourceStreams>& members, std::string* why) {
    if (members.size() < 2) {
        if (why) *why = "fewer than two parts";
        return false;
    }
    for (const TSourceStreams& m : members)
        if (m.Streams.empty()) {
            if (why) *why = "a part could not be read";
            return false;
        }
    const TSourceStreams& first = members.front();
    // Only the first part is checked here: a later part with neither kind fails in Agree, because
    // the first part has at least one.
    if (!first.Main(TStreamKind::Video) && !first.Main(TStreamKind::Audio)) {
        if (why) *why = "the first part has neither video nor audio";
        return false;
    }
    // Each later part is compared with the first, video before audio, so why holds the video
    // difference when both differ.
    for (size_t i = 1; i < members.size(); ++i)
        if (!Agree(first, members[i], TStreamKind::Video, kVideoParameters, why) ||
            !Agree(first, members[i], TStreamKind::Audio, kAudioParameters, why))
            return false;
    return true;
}

// Any pixel-changing edit makes this true, as does a set clip start; other fields of the option
// are not looked at.
bool MemberNeedsEncoding(const TFileOption& m) {
    return m.CropEnabled || m.WaterMarkKind == 1 || m.WaterMarkKind == 2 || m.Brightness != 0 ||
           m.Contrast != 0 || m.Saturation != 0 || m.FlipVertical || m.FlipHorizontal ||
           m.Deinterlace != -1 || m.ClipStart != kNoTime;
}
