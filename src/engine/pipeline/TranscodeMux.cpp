// Muxing: headers, stream copy, bitstream filters, the timestamp checks before a packet is
// written, and the trailers.

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/InterruptCB.h"
#include "engine/pipeline/TranscodeCommon.h"
#include "engine/pipeline/Transcoder.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace pipeline {

// Several output entries can share one format context; the written list makes sure each context
// gets only one header. The options are copied because avformat_write_header takes out the entries
// it uses, and the copy keeps out.MuxerOptions intact. On failure the stream mapping is logged
// before the error is thrown.
void TTranscoder::WriteHeaders() {
    // allRtp starts true only when there are outputs, and any muxer that is not rtp clears it.
    bool allRtp = !state_.OutputFiles.empty();
    std::vector<AVFormatContext*> written;
    for (size_t f = 0; f < state_.OutputFiles.size(); ++f) {
        TOutputFile& out = *state_.OutputFiles[f];
        AVFormatContext* oc = out.Context.get();
        if (std::find(written.begin(), written.end(), oc) != written.end()) continue;
        InstallInterruptCallback(oc);
        AVDictionary* opts = nullptr;
        av_dict_copy(&opts, out.MuxerOptions.get(), 0);
        const int ret = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        if (ret < 0) {
            LogStreamMapping();
            const std::string text =
                FormatText("Could not write header for output file #%d (incorrect codec parameters ?)",
                           static_cast<int>(f));
            Log(llError, "%s", text.c_str());
            throw EEngineError(text);
        }
        written.push_back(oc);
        if (strcmp(oc->oformat->name, "rtp") != 0) allRtp = false;
    }
    headersWritten_ = true;
    // An SDP is produced only when every distinct context is rtp, and it covers all of them in one
    // description.
    if (allRtp) {
        std::vector<AVFormatContext*> contexts(written);
        char sdp[16384];
        av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof(sdp));
        Log(llInfo, "SDP:\r\n%s", sdp);
    }
}

void TTranscoder::StreamCopy(InputStreamRun& ist, OutputStreamRun& ost, const AVPacket* pkt) {
    if (ost.Finished) return;
    // Until copying has started, only a key frame can start it, unless CopyInitialNonKeyFrames is
    // set.
    if (!ost.CopyStarted && !(pkt->flags & AV_PKT_FLAG_KEY) && !settings_.CopyInitialNonKeyFrames) return;
    const int64_t start = ost.File->StartTime;
    // Packets before an explicit start are dropped; without one everything is kept, priming
    // packets with negative times included.
    if (!ost.CopyStarted && start > 0) {
        // Without a pts, the stream's current Pts in microseconds is compared with the start;
        // otherwise the start is rescaled to the stream's time base. Example: a start of 2,000,000
        // µs with time base 1/90000 gives 180000, so a pts of 179999 is dropped.
        const bool early = pkt->pts == AV_NOPTS_VALUE
                               ? ist.In->Pts < start
                               : pkt->pts < av_rescale_q(start, kMicroseconds, ist.St->time_base);
        if (early) return;
    }
    // A start moved back to a picture key frame: the sound begins with the picture.
    if (!ost.CopyStarted && ost.Out->Type != AVMEDIA_TYPE_VIDEO && pkt->pts != AV_NOPTS_VALUE &&
        state_.InputFiles[ist.In->FileIndex]->KeyFrameStart &&
        pkt->pts + std::max<int64_t>(pkt->duration, 0) <= 0)
        return;
    // The recording time is measured from the output's start, against the stream's current Pts in
    // microseconds. Closing the stream makes later calls return at the Finished check.
    if (ost.File->RecordingTime != INT64_MAX && ist.In->Pts >= ost.File->RecordingTime + start) {
        CloseOutputStream(ost);
        return;
    }
    if (ost.FrameNumber >= ost.Out->MaxFrames) {
        CloseOutputStream(ost);
        return;
    }
    // From here on, the key-frame and start gates above no longer apply.
    ost.CopyStarted = true;
    AVPacket* out = ost.Packet.get();
    // ost.Packet is reused for every packet, so its previous reference is dropped before the new
    // one is taken.
    av_packet_unref(out);
    if (av_packet_ref(out, pkt) < 0) throw EEngineError("av_mallocz fail");
    // The start is subtracted so the output begins at 0. Example: a start of 2,000,000 µs with
    // MuxTimeBase 1/1000 gives 2000, so pts 2500 becomes 500.
    const int64_t startTb = av_rescale_q(start, kMicroseconds, ost.MuxTimeBase);
    if (pkt->pts != AV_NOPTS_VALUE)
        out->pts = av_rescale_q(pkt->pts, ist.St->time_base, ost.MuxTimeBase) - startTb;
    // A missing dts is taken from the stream's estimated Dts, which is in microseconds.
    if (pkt->dts == AV_NOPTS_VALUE)
        out->dts = av_rescale_q(ist.Dts, kMicroseconds, ost.MuxTimeBase);
    else
        out->dts = av_rescale_q(pkt->dts, ist.St->time_base, ost.MuxTimeBase);
    out->dts -= startTb;
    out->duration = av_rescale_q(pkt->duration, ist.St->time_base, ost.MuxTimeBase);
    if (ost.Out->Type == AVMEDIA_TYPE_VIDEO) ost.SyncOpts++;
    ost.FrameNumber++;
    OutputPacket(ost, out, false);
}

// Without filters, an eof call has nothing to drain. With filters, eof sends a null packet to the
// first one, and each filter's AVERROR_EOF passes that null on to the next. At the end of the
// chain, WritePacket ignores the null.
void TTranscoder::OutputPacket(OutputStreamRun& ost, AVPacket* pkt, bool eof) {
    if (ost.Bsfs.empty()) {
        if (!eof) WritePacket(ost, pkt);
        return;
    }
    // Each filter's output feeds the next one; the last one's output is written.
    std::function<void(size_t, AVPacket*)> feed = [&](size_t idx, AVPacket* in) {
        if (idx == ost.Bsfs.size()) {
            WritePacket(ost, in);
            return;
        }
        AVBSFContext* bsf = ost.Bsfs[idx].get();
        int ret = av_bsf_send_packet(bsf, in);
        // When ExitOnError is off, a failure is only logged, the packet is lost and the chain
        // takes the next one.
        auto fail = [&](int code) {
            const std::string text =
                ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, ost.St->index,
                                     ost.EncodingNeeded ? ost.Out->Encoder->name : "copy"),
                          code);
            if (settings_.ExitOnError) throw EEngineError(text);
            Log(llError, "%s", text.c_str());
        };
        if (ret < 0) {
            fail(ret);
            return;
        }
        ff::PacketPtr out = ff::MakePacket();
        for (;;) {
            ret = av_bsf_receive_packet(bsf, out.get());
            if (ret == AVERROR(EAGAIN)) return;
            if (ret == AVERROR_EOF) {
                feed(idx + 1, nullptr);
                return;
            }
            if (ret < 0) {
                fail(ret);
                return;
            }
            feed(idx + 1, out.get());
            av_packet_unref(out.get());
        }
    };
    if (pkt) {
        // The filters work in the stream's time base before the header was written.
        av_packet_rescale_ts(pkt, ost.MuxTimeBase, ost.Bsfs.front()->time_base_in);
    }
    feed(0, eof ? nullptr : pkt);
}

// A null packet from the end of the filter chain is ignored. Otherwise the packet is rescaled to
// the muxer stream's time base, its timestamps are checked, the totals are updated and the packet
// is written.
void TTranscoder::WritePacket(OutputStreamRun& ost, AVPacket* pkt) {
    if (!pkt) return;
    AVFormatContext* oc = ost.File->Context.get();
    AVStream* st = ost.St;
    const AVRational from = ost.Bsfs.empty() ? ost.MuxTimeBase : ost.Bsfs.back()->time_base_out;
    av_packet_rescale_ts(pkt, from, st->time_base);
    if (!(oc->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        // A dts past its pts cannot be right, so both become the median of pts, dts and last+1.
        // Example: pts 100, dts 120 and LastMuxDts 104 give median(100, 120, 105) = 105. With no
        // earlier dts, the third value is min(100, 120), which gives 100.
        if (pkt->dts != AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE && pkt->dts > pkt->pts) {
            const int64_t last = ost.LastMuxDts == AV_NOPTS_VALUE ? INT64_MIN : ost.LastMuxDts + 1;
            const int64_t a = pkt->pts, b = pkt->dts, c = last;
            pkt->pts = pkt->dts = MidPred(a, b, c == INT64_MIN ? std::min(a, b) : c);
        }
        if ((st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ||
             st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ||
             st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) &&
            pkt->dts != AV_NOPTS_VALUE && ost.LastMuxDts != AV_NOPTS_VALUE) {
            // max is last+1 (strictly increasing) unless the muxer sets AVFMT_TS_NONSTRICT, which
            // allows an equal dts. Example: LastMuxDts 500 and dts 498 with pts 510 give dts 501
            // and pts 510.
            const int64_t max = ost.LastMuxDts + !(oc->oformat->flags & AVFMT_TS_NONSTRICT);
            if (pkt->dts < max) {
                // Pts is raised only when it was at or after dts, so it stays at or after the new
                // dts.
                if (pkt->pts >= pkt->dts) pkt->pts = std::max(pkt->pts, max);
                pkt->dts = max;
            }
        }
    }
    // A packet without a dts sets LastMuxDts to AV_NOPTS_VALUE, and the order check above is
    // skipped for the next packet.
    ost.LastMuxDts = pkt->dts;
    ost.DataSize += pkt->size;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts != AV_NOPTS_VALUE) {
        // EndTime holds the largest packet end seen so far, in microseconds.
        const int64_t end = av_rescale_q(ts + pkt->duration, st->time_base, kMicroseconds);
        ost.EndTime = std::max(ost.EndTime, end);
    }
    // Only copied streams add to the per-kind size totals here.
    if (!ost.EncodingNeeded) {
        if (ost.Out->Type == AVMEDIA_TYPE_VIDEO)
            videoSize_ += pkt->size;
        else if (ost.Out->Type == AVMEDIA_TYPE_AUDIO)
            audioSize_ += pkt->size;
        else if (ost.Out->Type == AVMEDIA_TYPE_SUBTITLE)
            subtitleSize_ += pkt->size;
    }
    // The packet carries the index it had in the input or encoder, so it gets the muxer stream's
    // index.
    pkt->stream_index = st->index;
    const int ret = av_interleaved_write_frame(oc, pkt);
    if (ret < 0) throw EEngineError(ErrorText("av_interleaved_write_frame()", ret));
}

// Each distinct context gets one trailer. Errors are ignored while stopping, thrown when the I/O
// context reports an error, and otherwise logged as warnings.
void TTranscoder::WriteTrailers() {
    std::vector<AVFormatContext*> done;
    for (auto& out : state_.OutputFiles) {
        AVFormatContext* oc = out->Context.get();
        if (std::find(done.begin(), done.end(), oc) != done.end()) continue;
        done.push_back(oc);
        const int ret = av_write_trailer(oc);
        if (ret >= 0 || Stopping()) continue;
        // A muxer that refuses its last packets (DV lacking the sound of its last picture) has still
        // written the rest: the read-back check judges the file. A failed write is a failure.
        if (oc->pb && oc->pb->error < 0) throw EEngineError(ErrorText("av_write_trailer()", ret));
        Log(llWarning, "%s", ErrorText("av_write_trailer()", ret).c_str());
    }
}

}  // namespace pipeline
