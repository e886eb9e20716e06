/*
 * Plans which picture, sound and subtitle tracks an output gets, and turns that plan into the
 * engine's filter and map lines. PlanTracks adds one video stream, the chosen audio streams and at
 * most one subtitle stream to the plan, writing every choice it cannot honour into plan.Notes. For
 * subtitles, PlanSubtitle asks ChosenSubtitle which track to use, then SubtitleReadable whether it
 * can be read, and it can set plan.Refusal. TrackOptions then reads only the finished plan and the
 * source to build the rotation filter, the burn-in filter and the stream maps. FirstPassLines
 * strips those maps from a first pass.
 */
#include "jobs/OutputPlanTracks.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "jobs/ParamBuilder.h"
#include "jobs/SubtitleText.h"

namespace {

// Where kept subtitles go, by output extension. Text: the codec text subtitles become ("copy":
// as they are). Bitmap: picture subtitles (PGS, DVD) go in as they are.
struct TSubtitleHome {
    const char* Ext;
    const char* Text;
    bool Bitmap;
};
// Looked up by exact match on a lowercase extension without its dot; any extension not listed
// holds no kept subtitles.
constexpr TSubtitleHome kSubtitleHomes[] = {
    {"mkv", "copy", true},       // Matroska takes every kind as it is
    {"mp4", "mov_text", false},  // the MP4 family holds timed text only
    {"m4v", "mov_text", false}, {"mov", "mov_text", false}, {"3gp", "mov_text", false},
    {"3g2", "mov_text", false}, {"webm", "webvtt", false},  // WebM holds WebVTT only
};

// Containers that take one audio track only.
constexpr const char* kOneAudioTrack[] = {"mp3",  "wav", "flac", "aac", "ac3", "amr",
                                          "aiff", "aif", "au",   "mp2", "m4r"};

// The output name's suffix wins over FileExt. For example, "Film.MKV" gives "mkv", and a name
// without a suffix with FileExt ".mp4" gives "mp4".
QString ExtensionOf(const TFileOption& entry) {
    QString ext = QFileInfo(entry.OutputFileName).suffix();
    if (ext.isEmpty()) ext = entry.FileExt;
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    return ext.toLower();
}

// ext must already be lowercase and dot-free. Returns null for any container not in the table.
const TSubtitleHome* HomeOf(const QString& ext) {
    for (const TSubtitleHome& home : kSubtitleHomes)
        if (ext == QLatin1String(home.Ext)) return &home;
    return nullptr;
}

// Same exact-match rule as HomeOf. For example, "MP3" does not match, so callers pass
// ExtensionOf's lowercase form.
bool HoldsOneAudioTrack(const QString& ext) {
    return std::any_of(std::begin(kOneAudioTrack), std::end(kOneAudioTrack),
                       [&](const char* e) { return ext == QLatin1String(e); });
}

std::string Upper(const QString& ext) { return ext.toUpper().toStdString(); }

// An untagged track (empty language) never matches. Case is ignored ("ENG" matches "eng"), but
// codes are not mapped, so "fr" does not match "fra".
bool SameLanguage(const std::string& a, const QString& b) {
    return !a.empty() && QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0;
}

// A positive track number, or 0 when text is not one.
int TrackNumber(const QString& text) {
    // toInt takes the whole trimmed text: " 2 " gives 2, while "0", "-1", "2a" and "eng" give 0.
    // Callers test the result as a condition, so 0 means "not a number".
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// "eng", "fr", "pt-BR".
bool LooksLikeLanguage(const QString& text) {
    // Checks the shape only: two or three letters plus an optional subtag of two to four letters
    // or digits. It is static, so it is compiled once.
    static const QRegularExpression kLanguage(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,4})?$"));
    return kLanguage.match(text).hasMatch();
}

// The audio tracks the entry asks for, in the user's order, each once; notes what it cannot find.
std::vector<const TSourceStream*> ChosenAudio(const QString& choice, const TSourceStreams& source,
                                              std::vector<std::string>& notes) {
    const std::vector<const TSourceStream*> all = source.OfKind(TStreamKind::Audio);
    const QString text = choice.trimmed();
    // Empty or "default" keeps only the source's main audio track, or nothing if the source has
    // none.
    if (text.isEmpty() || text.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) {
        std::vector<const TSourceStream*> main;
        if (const TSourceStream* s = source.Main(TStreamKind::Audio)) main.push_back(s);
        return main;
    }
    if (text.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) return all;
    std::vector<const TSourceStream*> chosen;
    // The count of notes before this call, so the fallback below can tell whether this call has
    // written one yet.
    const size_t before = notes.size();
    // Duplicates are dropped and first-seen order is kept. For example, "1,eng" with track 1 in
    // English gives one entry.
    auto add = [&](const TSourceStream* s) {
        if (std::find(chosen.begin(), chosen.end(), s) == chosen.end()) chosen.push_back(s);
    };
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = item.trimmed();
        // Numbers count the audio tracks 1-based in source order. With 2 tracks, "3" is noted and
        // skipped, and the other items still apply.
        if (const int n = TrackNumber(word)) {
            if (n <= static_cast<int>(all.size()))
                add(all[n - 1]);
            else
                notes.push_back("audio track " + std::to_string(n) + " left out: the file has " +
                                std::to_string(all.size()) + " audio track" + (all.size() == 1 ? "" : "s"));
            continue;
        }
        bool found = false;
        // A language word adds every track with that language, not just the first one.
        for (const TSourceStream* s : all)
            if (SameLanguage(s->Language, word)) {
                add(s);
                found = true;
            }
        if (!found) notes.push_back("no audio track in \"" + word.toStdString() + "\" in the file");
    }
    // When nothing matched but the file has sound, the main track is kept. If the text produced no
    // note of its own (for example ",,"), one is added first, so that back() always extends a note
    // from this call.
    if (chosen.empty() && !all.empty()) {
        if (notes.size() == before) notes.push_back("no audio track chosen");
        notes.back() += "; the default track is kept";
        chosen.push_back(source.Main(TStreamKind::Audio));
    }
    return chosen;
}

// A subtitle track: a stream of the source or a file beside it.
struct TSubtitleChoice {
    const TSourceStream* Stream = nullptr;
    QString File;
    std::string Language;
    // A choice counts as found when it names either a source stream or a file. Language may be
    // empty.
    bool Found() const { return Stream || !File.isEmpty(); }
};

TSubtitleChoice ChosenSubtitle(const TFileOption& entry, const TSourceStreams& source,
                               std::vector<std::string>& notes) {
    TSubtitleChoice choice;
    // A subtitle file the user named overrides any track choice, and it carries no language.
    if (!entry.SubtitleFile.trimmed().isEmpty()) {
        choice.File = entry.SubtitleFile.trimmed();
        return choice;
    }
    const std::vector<const TSourceStream*> inside = source.OfKind(TStreamKind::Subtitle);
    const std::vector<TSideSubtitle>& beside = source.SideSubtitles;
    const int count = static_cast<int>(inside.size() + beside.size());
    // Files beside the source continue the numbering after the tracks inside it. With 2 inside and
    // 1 beside, n=3 picks beside[0]. n must lie in 1..count.
    auto pick = [&](int n) {  // 1-based over the tracks inside, then the files beside
        if (n <= static_cast<int>(inside.size())) {
            choice.Stream = inside[n - 1];
            choice.Language = choice.Stream->Language;
        } else {
            const TSideSubtitle& side = beside[n - 1 - inside.size()];
            choice.File = side.Path;
            choice.Language = side.Language;
        }
    };
    const QString text = entry.SubtitleTrack.trimmed();
    // With no choice, the source's main subtitle is used first, then track 1 of the combined list,
    // which is a side file when the source has no tracks inside.
    if (text.isEmpty()) {
        if (const TSourceStream* main = source.Main(TStreamKind::Subtitle)) {
            choice.Stream = main;
            choice.Language = main->Language;
        } else if (count > 0) {
            pick(1);
        } else {
            notes.push_back("no subtitles: the file has no subtitle track and none lies beside it");
        }
        return choice;
    }
    if (const int n = TrackNumber(text)) {
        if (n <= count)
            pick(n);
        else
            notes.push_back("no subtitles: subtitle track " + std::to_string(n) +
                            " does not exist (the file has " + std::to_string(count) + ")");
        return choice;
    }
    // The first track whose language matches wins, and the loop stops as soon as a choice is
    // found.
    for (int n = 1; n <= count && !choice.Found(); ++n) {
        const std::string& language = n <= static_cast<int>(inside.size())
                                          ? inside[n - 1]->Language
                                          : beside[n - 1 - inside.size()].Language;
        if (SameLanguage(language, text)) pick(n);
    }
    if (!choice.Found()) notes.push_back("no subtitles: no subtitle track in \"" + text.toStdString() + "\"");
    return choice;
}

// The ordinal of a subtitle stream among the file's subtitle tracks, as the user counts them.
int SubtitleOrdinal(const TSourceStreams& source, const TSourceStream& stream) {
    // 1-based. A stream that is not among the subtitle tracks yields their count plus one.
    const std::vector<const TSourceStream*> inside = source.OfKind(TStreamKind::Subtitle);
    return static_cast<int>(std::find(inside.begin(), inside.end(), &stream) - inside.begin()) + 1;
}

// False (the reason noted, or the plan refused) when the chosen subtitles cannot be read: the rest
// is still made when the user allowed it for files; a track no decoder reads is always left out,
// as its pictures or text are lost in any case and the picture is what the user came for.
bool SubtitleReadable(TOutputPlan& plan, const TSubtitleChoice& choice, const TSourceStreams& source,
                      bool copied, const TPlanSettings& settings) {
    // Files are checked only when the settings supply a checker; an empty answer means readable.
    // Without SkipBrokenSubtitles the whole plan is refused; with it, the output is made without
    // subtitles.
    if (!choice.File.isEmpty() && settings.SubtitleFileProblem) {
        const QString problem = settings.SubtitleFileProblem(choice.File);
        if (problem.isEmpty()) return true;
        if (!settings.SkipBrokenSubtitles) {
            plan.Refusal = problem.toStdString();
            return false;
        }
        plan.SubtitlesLeftOut = problem.toStdString();
        plan.Notes.push_back("converted without subtitles: " + plan.SubtitlesLeftOut);
        return false;
    }
    const TSourceStream* s = choice.Stream;
    // A choice with no stream passes, and so does a decodable stream. A stream that is only copied
    // needs no decoder, so it passes when its codec is known.
    if (!s || s->Decodable || (copied && !s->Codec.empty())) return true;
    plan.SubtitlesLeftOut = "Subtitle track " + std::to_string(SubtitleOrdinal(source, *s)) + " (" +
                            (s->Codec.empty() ? std::string("an unknown kind") : s->Codec) +
                            ") cannot be decoded.";
    plan.Notes.push_back("subtitles left out: " + plan.SubtitlesLeftOut);
    return false;
}

void PlanSubtitle(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source, bool picture,
                  const TPlanSettings& settings) {
    const int mode = entry.SubtitleMode;
    // Only the keep and burn modes plan a subtitle track.
    if (mode != smKeep && mode != smBurn) return;
    const QString ext = ExtensionOf(entry);
    if (mode == smKeep) {
        const QString refusal = SubtitleKeepRefusal(ext, !picture);
        if (!refusal.isEmpty()) {
            plan.Notes.push_back("subtitles not kept: " + refusal.toStdString());
            return;
        }
    } else if (!picture) {
        plan.Notes.push_back("subtitles not burned in: the output has no picture");
        return;
    }
    const TSubtitleChoice choice = ChosenSubtitle(entry, source, plan.Notes);
    if (!choice.Found()) return;
    TPlannedStream s;
    s.Kind = TStreamKind::Subtitle;
    s.Language = choice.Language;
    if (choice.Stream) {
        s.SourceIndex = choice.Stream->Index;
        s.Title = choice.Stream->Title;
        s.Default = choice.Stream->Default;
    } else {
        s.Origin = TStreamOrigin::SideFile;
        s.SideFile = choice.File;
    }
    // Only source streams can be pictures; side files are treated as text.
    const bool bitmap = choice.Stream && choice.Stream->BitmapSubtitle;
    // Burning has no home, so copied stays false and a burned track must be decodable.
    const TSubtitleHome* home = mode == smKeep ? HomeOf(ext) : nullptr;
    // For example, a PGS track headed for MP4 counts as copied and passes the decoder check, then
    // is turned away just below because MP4 holds text only.
    const bool copied = home && (bitmap || std::string(home->Text) == "copy");
    if (!SubtitleReadable(plan, choice, source, copied, settings)) return;
    if (mode == smBurn) {
        s.Action = TStreamAction::BurnIn;
        plan.Streams.push_back(s);
        return;
    }
    // home is non-null here: keep mode passed SubtitleKeepRefusal, which requires HomeOf(ext).
    if (bitmap && !home->Bitmap) {
        plan.Notes.push_back("subtitles not kept: " + Upper(ext) +
                             " holds text subtitles only and the track is " + choice.Stream->Codec +
                             " pictures (MKV keeps them)");
        return;
    }
    // Text going to MP4 is encoded as mov_text, and anything going to MKV is copied. Copies carry
    // no encoder name.
    s.Encoder = bitmap ? "copy" : home->Text;
    s.Action = s.Encoder == "copy" ? TStreamAction::Copy : TStreamAction::Encode;
    if (s.Action == TStreamAction::Copy) s.Encoder.clear();
    plan.Streams.push_back(s);
}

}  // namespace

// Sound-only output is checked first. Empty means keeping is allowed, and ".AVI" gives "AVI holds
// no subtitles (MKV, MP4, MOV and WebM do)".
QString SubtitleKeepRefusal(const QString& outputExt, bool soundOnly) {
    QString ext = outputExt.toLower();
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    if (soundOnly) return QStringLiteral("a sound-only format holds no subtitles");
    if (!HomeOf(ext))
        return QStringLiteral("%1 holds no subtitles (MKV, MP4, MOV and WebM do)").arg(ext.toUpper());
    return QString();
}

// This lowercases but does not strip a dot, so callers pass "mp4", not ".mp4". It gives "copy" for
// MKV and an empty string for containers that hold no subtitles.
std::string KeptTextSubtitleCodec(const QString& outputExt) {
    const TSubtitleHome* home = HomeOf(outputExt.toLower());
    return home ? home->Text : std::string();
}

// Both counts negative means unknown and gives an empty string. Zero counts are left out, so (0,0)
// is empty too, and (2,1) gives "2 audio, 1 subtitle".
QString TrackCountText(int audioTracks, int subtitleTracks) {
    if (audioTracks < 0 && subtitleTracks < 0) return QString();
    QStringList parts;
    if (audioTracks > 0) parts << QStringLiteral("%1 audio").arg(audioTracks);
    if (subtitleTracks > 0)
        parts << (subtitleTracks == 1 ? QStringLiteral("1 subtitle")
                                      : QStringLiteral("%1 subtitles").arg(subtitleTracks));
    return parts.join(QStringLiteral(", "));
}

// Subtitle numbering runs over the tracks inside the source, then continues over the side files,
// the same order ChosenSubtitle counts in. A line reads like "Audio 1: aac, eng, 2 channels,
// default".
std::vector<QString> TrackLines(const TSourceStreams& source) {
    std::vector<QString> lines;
    auto describe = [](const QString& head, const TSourceStream& s, const QString& extra) {
        QStringList parts{QString::fromStdString(s.Codec)};
        if (!s.Language.empty()) parts << QString::fromStdString(s.Language);
        if (!extra.isEmpty()) parts << extra;
        if (!s.Title.empty()) parts << QStringLiteral("\"%1\"").arg(QString::fromStdString(s.Title));
        if (s.Default) parts << QStringLiteral("default");
        if (s.Forced) parts << QStringLiteral("forced");
        return head + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
    };
    int n = 0;
    for (const TSourceStream* s : source.OfKind(TStreamKind::Audio)) {
        const QString channels =
            s->Channels > 0 ? QStringLiteral("%1 channel%2").arg(s->Channels).arg(s->Channels == 1 ? "" : "s")
                            : QString();
        lines.push_back(describe(QStringLiteral("Audio %1").arg(++n), *s, channels));
    }
    n = 0;
    for (const TSourceStream* s : source.OfKind(TStreamKind::Subtitle))
        lines.push_back(describe(QStringLiteral("Subtitle %1").arg(++n), *s,
                                 s->BitmapSubtitle ? QStringLiteral("pictures") : QStringLiteral("text")));
    for (const TSideSubtitle& side : source.SideSubtitles) {
        QString line = QStringLiteral("Subtitle %1: file %2").arg(++n).arg(QFileInfo(side.Path).fileName());
        if (!side.Language.empty()) line += QStringLiteral(", ") + QString::fromStdString(side.Language);
        lines.push_back(line);
    }
    return lines;
}

// Checks only the shape, not any file. Empty items are not skipped here, so "1,,2" fails on its
// empty item.
bool CheckAudioTracksText(const QString& text, QString* reason) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0 ||
        t.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QString& item : t.split(QLatin1Char(','))) {
        const QString word = item.trimmed();
        if (TrackNumber(word) || LooksLikeLanguage(word)) continue;
        if (reason)
            *reason = QStringLiteral(
                          "\"%1\" is not a track number or a language code (use default, all, or a "
                          "list such as 1,3 or eng,fra)")
                          .arg(word);
        return false;
    }
    return true;
}

// Distinct side files in plan order. Burned files are read by the filter, not as inputs. A file's
// position plus one is its input number, since input 0 is the source.
std::vector<QString> PlanSideInputs(const TOutputPlan& plan) {
    std::vector<QString> files;
    for (const TPlannedStream& s : plan.Streams)
        if (s.Origin == TStreamOrigin::SideFile && s.Action != TStreamAction::BurnIn &&
            std::find(files.begin(), files.end(), s.SideFile) == files.end())
            files.push_back(s.SideFile);
    return files;
}

TTrackOptions TrackOptions(const TOutputPlan& plan, const TSourceStreams& source, const QString& sourceFile,
                           int64_t clipStartUs) {
    TTrackOptions result;
    // Indexed by quarter turns clockwise: 90 degrees gives transpose=clock, 180 gives hflip,vflip,
    // and 270 gives transpose=cclock.
    static const char* const kTurns[] = {"", "transpose=clock", "hflip,vflip", "transpose=cclock"};
    // A copied picture cannot be filtered. Only 90, 180 and 270 turn the picture; 0, -90 or 450
    // add no filter.
    if (!plan.Copies(TStreamKind::Video) && plan.TurnPicture % 90 == 0 && plan.TurnPicture > 0 &&
        plan.TurnPicture < 360)
        result.TurnFilter = kTurns[plan.TurnPicture / 90];
    // A burned subtitle is drawn by the picture's filter; at a clip's start the pictures' times
    // begin at 0, so they are moved to the source's clock for the drawing and back.
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind != TStreamKind::Subtitle || s.Action != TStreamAction::BurnIn) continue;
        QString file = sourceFile;
        std::string args;
        if (s.Origin == TStreamOrigin::Source) {
            const auto& all = source.Streams;
            const auto it = std::find_if(all.begin(), all.end(),
                                         [&](const TSourceStream& x) { return x.Index == s.SourceIndex; });
            // A picture subtitle is laid over the picture by the builder, not drawn by a filter.
            if (it != all.end() && it->BitmapSubtitle) {
                // Pictures are laid over the picture by the builder, not drawn by a filter.
                result.BurnPictureStream = s.SourceIndex;
                continue;
            }
        }
        if (s.Origin == TStreamOrigin::SideFile) {
            file = s.SideFile;
            const std::string charset = SubtitleCharacterSet(s.SideFile);
            if (!charset.empty()) args += ":charenc=" + charset;
        } else {
            // si counts from 0 among the source's subtitle streams. With subtitle streams at
            // indices 3 and 5, SourceIndex 5 gives si=1.
            int ordinal = 0;
            for (const TSourceStream* sub : source.OfKind(TStreamKind::Subtitle)) {
                if (sub->Index == s.SourceIndex) break;
                ++ordinal;
            }
            args += ":si=" + std::to_string(ordinal);
        }
        std::string filter = "subtitles=filename=" + FilterGraphArgument(file) + args;
        if (clipStartUs > 0) {
            // Microseconds become seconds with six decimals. A clip start of 12500000 gives
            // setpts=PTS+12.500000/TB before the subtitles and PTS-12.500000/TB after.
            const std::string shift = std::to_string(clipStartUs / 1e6);
            filter = "setpts=PTS+" + shift + "/TB," + filter + ",setpts=PTS-" + shift + "/TB";
        }
        result.BurnFilter = filter;
    }

    // Stream maps only when the plan leaves the engine's picks: a file with several audio tracks
    // (the engine would prefer the one with most channels), more than one kept, or subtitles.
    bool maps = source.OfKind(TStreamKind::Audio).size() > 1;
    int audio = 0;
    bool video = false;
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind == TStreamKind::Audio) ++audio;
        if (s.Kind == TStreamKind::Video) video = true;
        if (s.Kind == TStreamKind::Subtitle && s.Action != TStreamAction::BurnIn) maps = true;
    }
    if (audio > 1) maps = true;
    if (!maps) return result;
    // When a picture or sound stream names no source index, no maps are written at all, since a
    // partial map set would drop the streams it does not name.
    for (const TPlannedStream& s : plan.Streams)
        if ((s.Kind == TStreamKind::Video || s.Kind == TStreamKind::Audio) && s.SourceIndex < 0 &&
            s.Origin == TStreamOrigin::Source)
            return result;  // a stream the plan could not place: the engine picks as always
    // Cover art the plan does not count may still become the output's picture.
    if (!video)
        for (const TSourceStream& s : source.Streams)
            if (s.AttachedPicture) return result;

    const std::vector<QString> sideInputs = PlanSideInputs(plan);
    // For example, the first side file maps as "map=1:0", and a source stream at index 2 maps as
    // "map=0:2".
    auto mapLine = [&](const TPlannedStream& s) {
        if (s.Origin == TStreamOrigin::SideFile) {
            const auto at = std::find(sideInputs.begin(), sideInputs.end(), s.SideFile) - sideInputs.begin();
            return "map=" + std::to_string(1 + at) + ":0";
        }
        return "map=0:" + std::to_string(s.SourceIndex);
    };
    result.Maps = true;
    // The engine makes the first picture and sound with the output and further streams in the
    // order of their lines, so the maps follow that order.
    bool firstAudio = true;
    std::vector<std::string> extra;
    // The video and first audio are mapped first; each further audio adds newaudio after its map
    // line.
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind == TStreamKind::Video) result.Lines.push_back(mapLine(s));
        if (s.Kind != TStreamKind::Audio) continue;
        if (firstAudio) {
            result.Lines.push_back(mapLine(s));
            firstAudio = false;
        } else {
            extra.push_back(mapLine(s));
            extra.push_back("newaudio");
        }
    }
    // Subtitles come after all the audio. For example: map=0:0, map=0:1, map=0:2, newaudio,
    // map=1:0, scodec=mov_text, newsubtitle.
    for (const TPlannedStream& s : plan.Streams) {
        if (s.Kind != TStreamKind::Subtitle || s.Action == TStreamAction::BurnIn) continue;
        extra.push_back(mapLine(s));
        extra.push_back("scodec=" + (s.Action == TStreamAction::Copy ? std::string("copy") : s.Encoder));
        // A file's language is in its name only ("film.fra.srt"): the output's track is tagged with it.
        if (s.Origin == TStreamOrigin::SideFile && LooksLikeLanguage(QString::fromStdString(s.Language)))
            extra.push_back("slang=" + s.Language);
        extra.push_back("newsubtitle");
    }
    result.Lines.insert(result.Lines.end(), extra.begin(), extra.end());
    return result;
}

// Splits on CRLF, drops map, newaudio, newsubtitle, scodec and slang lines and empty lines, and
// keeps the rest in order. If any map was present, one map for the planned video is appended, so
// the first pass reads the same picture.
std::string FirstPassLines(const std::string& lines, const TOutputPlan& plan) {
    static const std::string kBreak = "\r\n";
    std::string kept;
    bool mapped = false;
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find(kBreak, at);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(at, end - at);
        at = end + kBreak.size();
        const bool map = line.rfind("map=", 0) == 0;
        mapped |= map;
        if (map || line == "newaudio" || line == "newsubtitle" || line.rfind("scodec=", 0) == 0 ||
            line.rfind("slang=", 0) == 0 || line.empty())
            continue;
        kept += (kept.empty() ? "" : kBreak) + line;
    }
    const TPlannedStream* video = plan.First(TStreamKind::Video);
    if (mapped && video && video->SourceIndex >= 0)
        kept += (kept.empty() ? "" : kBreak) + "map=0:" + std::to_string(video->SourceIndex);
    return kept;
}

void PlanTracks(TOutputPlan& plan, const TFileOption& entry, const TSourceStreams& source,
                const std::string& videoEncoder, const std::string& audioEncoder,
                const TPlanSettings& settings) {
    // An empty stream list means the source was not described; then the tracks are planned from
    // the entry alone.
    const bool known = !source.Streams.empty();
    const bool picture =
        !entry.DisableVideo && !videoEncoder.empty() && (!known || source.Main(TStreamKind::Video));
    if (picture) {
        TPlannedStream video;
        video.Kind = TStreamKind::Video;
        video.Encoder = videoEncoder;
        if (known) {
            // Main is non-null here, because with a known source a picture needs a main video
            // stream.
            video.SourceIndex = source.Main(TStreamKind::Video)->Index;
            // An encoded picture loses the source's display rotation: it is turned instead, so
            // that the output never plays sideways.
            plan.TurnPicture = source.Main(TStreamKind::Video)->Rotation;
        }
        plan.Streams.push_back(video);
    }
    const QString ext = ExtensionOf(entry);
    // A merge joins its members' first tracks; its choices are the members' own.
    const bool choose = known && !entry.IsMerge;
    if (!entry.DisableAudio && !audioEncoder.empty() && (!known || source.Main(TStreamKind::Audio))) {
        std::vector<const TSourceStream*> chosen;
        if (choose) chosen = ChosenAudio(entry.AudioTracks, source, plan.Notes);
        // For example, "1,2" going to mp3 keeps track 1 and notes the rest.
        if (chosen.size() > 1 && HoldsOneAudioTrack(ext)) {
            plan.Notes.push_back(Upper(ext) + " holds one audio track: only the first chosen is kept");
            chosen.erase(chosen.begin() + 1, chosen.end());
        }
        // With no chosen track, one audio stream tied to no source track is still planned, so the
        // output keeps its sound.
        if (chosen.empty()) chosen.push_back(nullptr);
        for (const TSourceStream* s : chosen) {
            TPlannedStream audio;
            audio.Kind = TStreamKind::Audio;
            audio.Encoder = audioEncoder;
            if (s) {
                audio.SourceIndex = s->Index;
                audio.Language = s->Language;
                audio.Title = s->Title;
                audio.Default = s->Default;
            }
            plan.Streams.push_back(audio);
        }
    }
    if (entry.IsMerge) return;
    // Without the source's description only a file the user named can be burned or kept.
    if (known || !entry.SubtitleFile.trimmed().isEmpty())
        PlanSubtitle(plan, entry, source, picture, settings);
}

namespace {

// Replans only the subtitle into an empty plan, with a picture assumed and default settings, then
// reads its burn parts. The clip start of 0 means no time shift.
TTrackOptions BurnTrackOptions(const TFileOption& entry, const TSourceStreams& source) {
    if (entry.SubtitleMode != smBurn) return {};
    TOutputPlan plan;
    PlanSubtitle(plan, entry, source, true, TPlanSettings());
    return TrackOptions(plan, source, entry.FileName, 0);
}

}  // namespace

// Empty when nothing is burned by a filter.
std::string BurnFilterOf(const TFileOption& entry, const TSourceStreams& source) {
    return BurnTrackOptions(entry, source).BurnFilter;
}

// The source index of a burned picture subtitle, when the plan has one.
int BurnPictureStreamOf(const TFileOption& entry, const TSourceStreams& source) {
    return BurnTrackOptions(entry, source).BurnPictureStream;
}
