// Set-up of a run, first part: the output stream table (maps or the automatic choice, joined
// inputs), what stream copy needs, bitstream filters, metadata and chapters.

#include <algorithm>
#include <cstring>

#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace pipeline {

// inputs_ mirrors state_.InputStreams in the same order, so IstIndex + stream index addresses it.
// outputs_ gets one run per output stream, taken from output file 0 only when joining. Then each
// output gets a source, from the maps or the automatic choice, and joined inputs add their
// sources. Last come the input windows and each stream's RecordingEnd. The later steps read
// Source, Outputs and RecordingEnd, so this runs first.
void TTranscoder::BuildStreamTable() {
    inputs_.resize(state_.InputStreams.size());
    for (size_t i = 0; i < state_.InputStreams.size(); ++i) {
        InputStreamRun& ist = inputs_[i];
        ist.In = state_.InputStreams[i].get();
        ist.Index = static_cast<int>(i);
        ist.St = ist.In->Stream;
        ist.Dec = ist.In->DecoderContext.get();
        ist.Frame = ff::MakeFrame();
    }
    int global = 0;
    // Joined inputs share one output: slot 0's streams carry every input in its turn.
    joining_ = !state_.OutputFiles.empty() && state_.OutputFiles[0]->Join && state_.InputFiles.size() > 1;
    fill_ = joining_ && state_.OutputFiles[0]->Options.JoinFill;
    for (size_t f = 0; f < state_.OutputFiles.size(); ++f) {
        if (joining_ && f > 0) break;
        TOutputFile& file = *state_.OutputFiles[f];
        if (file.Streams.empty())
            throw EEngineError(
                FormatText("Output file #%d does not contain any stream", static_cast<int>(f)));
        for (auto& out : file.Streams) {
            auto ost = std::make_unique<OutputStreamRun>();
            ost->File = &file;
            ost->Out = out.get();
            ost->FileIndex = static_cast<int>(f);
            // GlobalIndex counts output runs across all files that are built.
            ost->GlobalIndex = global++;
            ost->St = out->Stream;
            ost->Enc = out->EncoderContext.get();
            ost->Packet = ff::MakePacket();
            outputs_.push_back(std::move(ost));
        }
    }

    const auto& maps = settings_.StreamMaps;
    // Maps are matched by position: map i feeds outputs_[i], so the counts must be equal.
    if (!maps.empty() && maps.size() != outputs_.size())
        throw EEngineError("Number of stream maps must match number of output streams");

    // Turns a file and stream pair into an index in inputs_, or -1 when either is out of range.
    // Example: input 1 with IstIndex 3 and stream 2 gives 5.
    auto streamIndex = [this](int file, int stream) -> int {
        if (file < 0 || file >= static_cast<int>(state_.InputFiles.size())) return -1;
        const TInputFile& in = *state_.InputFiles[file];
        if (stream < 0 || stream >= in.NbStreams) return -1;
        return in.IstIndex + stream;
    };

    // used marks input streams that already feed an output, so the automatic choice spreads
    // outputs over different streams.
    std::vector<bool> used(inputs_.size(), false);
    for (size_t i = 0; i < outputs_.size(); ++i) {
        OutputStreamRun& ost = *outputs_[i];
        const AVMediaType type = ost.Out->Type;
        int source = -1, sync = -1;
        if (!maps.empty()) {
            const TStreamMap& m = maps[i];
            source = streamIndex(m.File, m.Stream);
            if (source < 0)
                throw EEngineError(FormatText("Could not find input stream #%d.%d", m.File, m.Stream));
            sync = streamIndex(m.SyncFile, m.SyncStream);
            if (sync < 0)
                throw EEngineError(FormatText("Could not find sync stream #%d.%d", m.SyncFile, m.SyncStream));
            // A map cannot change the media kind; the input stream's kind must equal the output's.
            const AVMediaType inType = inputs_[source].St->codecpar->codec_type;
            if (inType != type)
                throw EEngineError(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                              m.File, m.Stream, MediaTypeName(inType).c_str(), ost.FileIndex,
                                              ost.St->index, MediaTypeName(type).c_str()));
        } else {
            // The best unused stream of the kind over all inputs; a used one when none is left.
            // Muxers that store cover art as their video (mp3) take attached pictures only.
            const AVOutputFormat* of = ost.File->Context->oformat;
            const bool coverArtOnly =
                type == AVMEDIA_TYPE_VIDEO &&
                avformat_query_codec(of, of->video_codec, 0) == MKTAG('A', 'P', 'I', 'C');
            // When joining, only input 0 is searched here; the later inputs are handled in the
            // joining pass below.
            auto candidate = [&](const InputStreamRun& ist) {
                return !ist.In->Discard && ist.St->codecpar->codec_type == type &&
                       (!joining_ || ist.In->FileIndex == 0) &&
                       (!coverArtOnly || (ist.St->disposition & AV_DISPOSITION_ATTACHED_PIC));
            };
            int64_t bestScore = -1;
            for (size_t j = 0; j < inputs_.size(); ++j) {
                const InputStreamRun& ist = inputs_[j];
                if (used[j] || !candidate(ist)) continue;
                const AVCodecParameters* par = ist.St->codecpar;
                // A default stream gets 5000000 added, video adds width times height and audio
                // adds its channel count. Example: a non-default 1920x1080 scores 2073600 and a
                // default 640x480 scores 5307200, so the default one wins. An attached picture
                // scores 1, which any nonzero-size video beats.
                int64_t score = (ist.St->disposition & AV_DISPOSITION_DEFAULT) ? 5000000 : 0;
                if (type == AVMEDIA_TYPE_VIDEO) {
                    score += static_cast<int64_t>(par->width) * par->height;
                    if (ist.St->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
                } else if (type == AVMEDIA_TYPE_AUDIO) {
                    score += par->ch_layout.nb_channels;
                }
                // Strict comparison means a tie goes to the earlier stream in inputs_.
                if (score > bestScore) {
                    bestScore = score;
                    source = static_cast<int>(j);
                }
            }
            // The fallback ignores used, so two outputs of one kind can end up sharing a source.
            if (source < 0) {
                for (size_t j = 0; j < inputs_.size(); ++j) {
                    if (candidate(inputs_[j])) {
                        source = static_cast<int>(j);
                        break;
                    }
                }
            }
            // Only encoded outputs can be filled. This search spans all inputs and ignores used,
            // and the loop stops at the first match.
            if (source < 0 && fill_ && !ost.Out->StreamCopy) {
                // The first input lacks this kind: the encoder is set up for the first input that
                // has it, and the stream is filled until that input's turn.
                for (size_t j = 0; j < inputs_.size() && source < 0; ++j) {
                    const InputStreamRun& ist = inputs_[j];
                    if (!ist.In->Discard && ist.St->codecpar->codec_type == type &&
                        (!coverArtOnly || (ist.St->disposition & AV_DISPOSITION_ATTACHED_PIC)))
                        source = static_cast<int>(j);
                }
                ost.Filling = source >= 0;
            }
            if (source < 0)
                throw EEngineError(
                    FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                               ost.FileIndex, ost.St->index, MediaTypeName(type).c_str()));
            // With automatic choice, the stream syncs to its own source.
            sync = source;
        }
        ost.Out->SourceIndex = source;
        ost.Out->SyncIndex = sync;
        ost.Source = &inputs_[source];
        ost.Sync = &inputs_[sync];
        ost.EncodingNeeded = !ost.Out->StreamCopy;
        // A filled stream takes its source in that input's turn, below.
        if (ost.Filling) continue;
        used[source] = true;
        ost.Source->Outputs.push_back(&ost);
        if (ost.EncodingNeeded) ost.Source->DecodingNeeded = true;
    }

    if (joining_) {
        // Each further input feeds the same streams: its first unused stream of each kind.
        for (auto& p : outputs_) p->JoinSources.assign(1, p->Filling ? nullptr : p->Source);
        for (size_t k = 1; k < state_.InputFiles.size(); ++k) {
            const TInputFile& in = *state_.InputFiles[k];
            TOutputFile* slot = k < state_.OutputFiles.size() ? state_.OutputFiles[k].get() : nullptr;
            for (auto& p : outputs_) {
                OutputStreamRun& ost = *p;
                InputStreamRun* source = nullptr;
                // The first unused, non-discarded stream of the output's kind in input k, in
                // stream order.
                for (int i = 0; i < in.NbStreams && !source; ++i) {
                    InputStreamRun& ist = inputs_[in.IstIndex + i];
                    if (!used[ist.Index] && !ist.In->Discard && ist.St->codecpar->codec_type == ost.Out->Type)
                        source = &ist;
                }
                // A gap is allowed only for encoded outputs when filling is on; a copied output
                // with no source in some input is an error.
                if (!source && fill_ && ost.EncodingNeeded) {
                    ost.JoinSources.push_back(nullptr);
                    continue;
                }
                if (!source)
                    throw EEngineError(
                        FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                   static_cast<int>(k), ost.St->index, MediaTypeName(ost.Out->Type).c_str()));
                used[source->Index] = true;
                ost.JoinSources.push_back(source);
                source->Outputs.push_back(&ost);
                if (ost.EncodingNeeded) source->DecodingNeeded = true;
                // If output file k exists, its stream entry at the same index records the source
                // as both source and sync.
                if (slot && static_cast<size_t>(ost.St->index) < slot->Streams.size()) {
                    slot->Streams[ost.St->index]->SourceIndex = source->Index;
                    slot->Streams[ost.St->index]->SyncIndex = source->Index;
                }
            }
        }
    }

    windows_.assign(state_.InputFiles.size(), InputWindow{});
    for (size_t f = 0; f < state_.InputFiles.size(); ++f) {
        // Each input's timestamps start at 0 at its "ss"; a joined one is moved on when its turn comes.
        const TInputFile& in = *state_.InputFiles[f];
        // An input with a positive start has its window start set to 0, matching the rebased
        // timestamps.
        if (in.StartTime > 0) windows_[f].Start = 0;
        if (in.RecordingTime != INT64_MAX) windows_[f].End = in.RecordingTime;
    }

    // The input time past which a stream's packets are of no use to any of its outputs.
    for (auto& ist : inputs_) {
        if (ist.Outputs.empty()) continue;
        // RecordingEnd is the latest start plus recording time over the stream's outputs, and any
        // output without a limit makes it unlimited. Example: outputs with 5 s + 10 s and 0 s + 20
        // s give 20,000,000 µs. Streams with no outputs keep their previous value.
        int64_t end = 0;
        for (OutputStreamRun* ost : ist.Outputs) {
            if (ost->File->RecordingTime == INT64_MAX) {
                end = INT64_MAX;
                break;
            }
            end = std::max(end, ost->File->RecordingTime + ost->File->StartTime);
        }
        ist.RecordingEnd = end;
    }
}

// Copied outputs are rejected when options need decoded frames, and the first conflict found
// throws. For audio, any AudioVolume other than 256 counts as such an option.
void TTranscoder::CheckCopyIncompatibilities() {
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!ost.Out->StreamCopy) continue;
        const TOutputOptions& opt = ost.File->Options;
        if (ost.Out->Type == AVMEDIA_TYPE_AUDIO) {
            if (ost.Out->AudioVolume != 256)
                throw EEngineError("-acodec copy and -vol are incompatible (frames are not decoded)");
            if (opt.AudioHook)
                throw EEngineError("-acodec copy and AudioHook are incompatible (frames are not decoded)");
        } else if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) {
            if (opt.VideoInputHook || opt.VideoOutputHook)
                throw EEngineError("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
            if (opt.FrameInputHook || opt.FrameOutputHook)
                throw EEngineError("-vcodec copy and FrameHook are incompatible (frames are not decoded)");
            if (!settings_.FrameHookModules.empty())
                throw EEngineError("-vcodec copy and -vhook are incompatible (frames are not decoded)");
            if (state_.PreviewFlags != 0)
                throw EEngineError("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
        }
    }
}

// The input stream's codec parameters, rates, disposition and side data go onto the output stream.
// MuxTimeBase is the input's time base, so StreamCopy rescales packets into it and WritePacket
// later rescales them to the muxer's time base.
void TTranscoder::SetupStreamCopy(OutputStreamRun& ost) {
    const AVStream* in = ost.Source->St;
    const AVCodecParameters* src = in->codecpar;
    AVFormatContext* oc = ost.File->Context.get();
    // This guard keeps the extradata size from overflowing when padding is added to it.
    if (src->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        throw EEngineError("icodec.extradata_size is invalid (too large)");
    uint32_t codecTag = src->codec_tag;
    // The input's tag is dropped, and the muxer left to pick, only when the muxer's tag table maps
    // that tag to another codec but does have a tag for this codec.
    if (oc->oformat->codec_tag) {
        unsigned int tag = 0;
        if (av_codec_get_id(oc->oformat->codec_tag, src->codec_tag) != src->codec_id &&
            av_codec_get_tag2(oc->oformat->codec_tag, src->codec_id, &tag))
            codecTag = 0;
    }
    // The job's forced tag is saved first, because avcodec_parameters_copy overwrites all of
    // codecpar.
    const uint32_t forcedTag = ost.St->codecpar->codec_tag;
    if (avcodec_parameters_copy(ost.St->codecpar, src) < 0) throw EEngineError("av_mallocz fail");
    ost.St->codecpar->codec_tag = forcedTag ? forcedTag : codecTag;
    // The job sets the ratio from "aspect"; otherwise the input's goes on.
    if (ost.St->sample_aspect_ratio.num == 0) ost.St->sample_aspect_ratio = in->sample_aspect_ratio;
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO)
        ost.St->codecpar->sample_aspect_ratio = ost.St->sample_aspect_ratio;
    ost.St->time_base = in->time_base;
    ost.St->avg_frame_rate = in->avg_frame_rate;
    ost.St->r_frame_rate = in->r_frame_rate;
    ost.St->disposition = in->disposition;
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData& sd = in->side_data[i];
        uint8_t* dst = av_stream_new_side_data(ost.St, sd.type, sd.size);
        if (!dst) throw EEngineError("av_mallocz fail");
        memcpy(dst, sd.data, sd.size);
    }
    ost.MuxTimeBase = in->time_base;
}

// Filters are chained in the order listed: each one's input parameters and time base are the
// previous one's output. The stream's codecpar and time_base must already be final, whether from
// copy or encoder setup.
void TTranscoder::SetupBitstreamFilters(OutputStreamRun& ost) {
    AVCodecParameters* par = ost.St->codecpar;
    AVRational tb = ost.St->time_base;
    for (const std::string& name : ost.Out->BitstreamFilters) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
        if (!filter) throw EEngineError(FormatText("Unknown bitstream filter %s", name.c_str()));
        AVBSFContext* raw = nullptr;
        if (av_bsf_alloc(filter, &raw) < 0) throw EEngineError("av_mallocz fail");
        // The context is owned at once, so the throws below free it.
        ff::BsfContextPtr bsf(raw);
        avcodec_parameters_copy(bsf->par_in, par);
        bsf->time_base_in = tb;
        const int ret = av_bsf_init(bsf.get());
        if (ret < 0)
            throw EEngineError(
                ErrorText(FormatText("%s failed for stream %d, codec %s", name.c_str(), ost.St->index,
                                     ost.EncodingNeeded ? ost.Out->Encoder->name : "copy"),
                          ret));
        par = bsf->par_out;
        tb = bsf->time_base_out;
        ost.Bsfs.push_back(std::move(bsf));
    }
    // The last filter's output replaces the stream's parameters and time base; with no filters the
    // stream is left as it was.
    if (!ost.Bsfs.empty()) {
        avcodec_parameters_copy(ost.St->codecpar, par);
        ost.St->time_base = tb;
    }
}

void TTranscoder::CopyMetadataAndChapters() {
    const int nbIn = static_cast<int>(state_.InputFiles.size());
    const int nbOut = static_cast<int>(state_.OutputFiles.size());
    // The letters g, s, c and p select global, stream, chapter or program metadata, and the index
    // is checked against the context. Any other letter yields nullptr, and that map is then
    // skipped.
    auto selectDict = [](AVFormatContext* ctx, char type, int index, AVDictionary**& out) -> void {
        switch (type) {
            case 'g':
                out = &ctx->metadata;
                break;
            case 's':
                if (index < 0 || index >= static_cast<int>(ctx->nb_streams))
                    throw EEngineError(
                        FormatText("Invalid %s index %d while processing metadata maps", "stream", index));
                out = &ctx->streams[index]->metadata;
                break;
            case 'c':
                if (index < 0 || index >= static_cast<int>(ctx->nb_chapters))
                    throw EEngineError(
                        FormatText("Invalid %s index %d while processing metadata maps", "chapter", index));
                out = &ctx->chapters[index]->metadata;
                break;
            case 'p':
                if (index < 0 || index >= static_cast<int>(ctx->nb_programs))
                    throw EEngineError(
                        FormatText("Invalid %s index %d while processing metadata maps", "program", index));
                out = &ctx->programs[index]->metadata;
                break;
            default:
                out = nullptr;
        }
    };
    for (const TMetadataMap& m : settings_.MetadataMaps) {
        if (m.OutFile < 0 || m.OutFile >= nbOut)
            throw EEngineError(
                FormatText("Invalid %s index %d while processing metadata maps", "output file", m.OutFile));
        if (m.InFile < 0 || m.InFile >= nbIn)
            throw EEngineError(
                FormatText("Invalid %s index %d while processing metadata maps", "input file", m.InFile));
        AVDictionary** dst = nullptr;
        AVDictionary** src = nullptr;
        selectDict(state_.OutputFiles[m.OutFile]->Context.get(), m.OutType, m.OutIndex, dst);
        selectDict(state_.InputFiles[m.InFile]->Context.get(), m.InType, m.InIndex, src);
        // AV_DICT_DONT_OVERWRITE keeps existing keys, so the first map to set a key for a target
        // wins.
        if (dst && src) av_dict_copy(dst, *src, AV_DICT_DONT_OVERWRITE);
    }
    // Every chapter map is checked before any chapter is copied.
    for (const TChapterMap& m : settings_.ChapterMaps) {
        if (m.InFile < 0 || m.InFile >= nbIn)
            throw EEngineError(FormatText("Invalid input file index %d in chapter mapping.", m.InFile));
        if (m.OutFile < 0 || m.OutFile >= nbOut)
            throw EEngineError(FormatText("Invalid output file index %d in chapter mapping.", m.OutFile));
    }

    // Chapters are shifted by the input offset minus the output start, in the chapter's own time
    // base. Chapters ending before 0 are skipped, and the first one starting past the limit ends
    // the loop. Example: time base 1/1000, TsOffset 0 and StartTime 5,000,000 give an offset of
    // -5000: chapter 0–3000 is skipped, and chapter 3000–9000 becomes 0–4000.
    auto copyChapters = [this](const TInputFile& in, TOutputFile& out) {
        AVFormatContext* is = in.Context.get();
        AVFormatContext* os = out.Context.get();
        for (unsigned i = 0; i < is->nb_chapters; ++i) {
            const AVChapter* ch = is->chapters[i];
            const int64_t offset = av_rescale_q(in.TsOffset - out.StartTime, kMicroseconds, ch->time_base);
            const int64_t limit = out.RecordingTime == INT64_MAX
                                      ? INT64_MAX
                                      : av_rescale_q(out.RecordingTime, kMicroseconds, ch->time_base);
            if (ch->end < -offset) continue;
            if (limit != INT64_MAX && ch->start + offset > limit) break;
            // The array is grown by one first; nb_chapters goes up only after the new chapter is
            // stored.
            AVChapter** grown = static_cast<AVChapter**>(
                av_realloc_array(os->chapters, os->nb_chapters + 1, sizeof(*os->chapters)));
            if (!grown) throw EEngineError("av_mallocz fail");
            os->chapters = grown;
            AVChapter* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!copy) throw EEngineError("av_mallocz fail");
            copy->id = ch->id;
            copy->time_base = ch->time_base;
            copy->start = std::max<int64_t>(0, ch->start + offset);
            copy->end = limit == INT64_MAX ? ch->end + offset : std::min(limit, ch->end + offset);
            if (!settings_.MetadataChaptersManual) av_dict_copy(&copy->metadata, ch->metadata, 0);
            os->chapters[os->nb_chapters++] = copy;
        }
    };

    for (int o = 0; o < nbOut; ++o) {
        TOutputFile& out = *state_.OutputFiles[o];
        AVFormatContext* oc = out.Context.get();
        // Chapters: an explicit map, else the first input that has any.
        bool chaptersMapped = false;
        for (const TChapterMap& m : settings_.ChapterMaps) {
            if (m.OutFile != o) continue;
            chaptersMapped = true;
            copyChapters(*state_.InputFiles[m.InFile], out);
        }
        // Automatic chapters are used only when this output has no chapter map and no chapters
        // yet, taken from the first input that has any.
        if (!chaptersMapped && oc->nb_chapters == 0) {
            for (const auto& in : state_.InputFiles) {
                if (in->Context->nb_chapters) {
                    copyChapters(*in, out);
                    break;
                }
            }
        }
        // Input 0's global metadata is added without overwriting, then the listed keys are
        // deleted: av_dict_set with a null value removes the key.
        if (!settings_.MetadataGlobalManual && !state_.InputFiles.empty()) {
            av_dict_copy(&oc->metadata, state_.InputFiles[0]->Context->metadata, AV_DICT_DONT_OVERWRITE);
            for (const char* key :
                 {"duration", "creation_time", "company_name", "product_name", "product_version"})
                av_dict_set(&oc->metadata, key, nullptr, 0);
        }
    }
    for (auto& p : outputs_) {
        OutputStreamRun& ost = *p;
        if (!settings_.MetadataStreamsManual)
            av_dict_copy(&ost.St->metadata, ost.Source->St->metadata, AV_DICT_DONT_OVERWRITE);
        // Encoded streams get an encoder tag, a fixed "Lavc" when the encoder is bitexact, and
        // lose any copied duration.
        if (ost.EncodingNeeded) {
            const bool bitexact = (ost.Enc->flags & AV_CODEC_FLAG_BITEXACT) != 0;
            av_dict_set(
                &ost.St->metadata, "encoder",
                bitexact ? "Lavc" : FormatText("%s %s", LIBAVCODEC_IDENT, ost.Out->Encoder->name).c_str(), 0);
            av_dict_set(&ost.St->metadata, "duration", nullptr, 0);
        }
    }
}

// One line per output stream, with its sync stream shown only when it differs from the source.
void TTranscoder::LogStreamMapping() {
    Log(llVerbose, "Stream mapping:");
    for (auto& p : outputs_) {
        const OutputStreamRun& ost = *p;
        std::string line =
            FormatText("  Stream #%d.%d -> #%d.%d (%s)", ost.Source->In->FileIndex, ost.Source->St->index,
                       ost.FileIndex, ost.St->index, TypeName(ost.Out->Type));
        if (ost.Sync != ost.Source)
            line += FormatText(" [sync #%d.%d (%s)]", ost.Sync->In->FileIndex, ost.Sync->St->index,
                               TypeName(ost.Sync->St->codecpar->codec_type));
        Log(llVerbose, "%s", line.c_str());
    }
}

}  // namespace pipeline
