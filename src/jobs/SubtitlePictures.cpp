/*
 * Turns a bitmap subtitle track into a small transparent FFV1 video that a filter graph lays over
 * the picture. ReadCues decodes every cue of the track into timed AVSubtitle values. CueEvents
 * turns the cues' spans into a list of changes, each showing one cue or clearing.
 * RenderSubtitlePictures paints one frame per change with Paint and writes it through
 * TPictureWriter, shifted so that time 0 is the output's start. SubtitleOverlayFilter builds the
 * graph that reads such a file back, and TSubtitlePictureFiles renders each file into one
 * temporary folder that it keeps.
 */
#include "jobs/SubtitlePictures.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/EngineError.h"
#include "engine/core/EngineUtils.h"
#include "engine/core/FFPtr.h"
#include "jobs/OutputLeftovers.h"
#include "jobs/ParamBuilder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The overlay file counts in ms; source times are rescaled to µs, the AV_TIME_BASE unit, for all
// arithmetic.
constexpr AVRational kMilliseconds{1, 1000};
constexpr AVRational kMicros{1, AV_TIME_BASE};

// Frees the subtitle's rectangles and then the struct itself, which ReadCues allocates with new.
struct SubtitleDeleter {
    void operator()(AVSubtitle* s) const {
        avsubtitle_free(s);
        delete s;
    }
};
using SubtitlePtr = std::unique_ptr<AVSubtitle, SubtitleDeleter>;

// One cue: shown from Start until End (µs, INT64_MAX: until the next cue), its rectangles kept.
struct Cue {
    int64_t Start = 0;
    int64_t End = INT64_MAX;
    SubtitlePtr Sub;
};

// Turns a negative libav status into an EEngineError carrying what and the library's text; zero
// and positive values pass.
void Check(int ret, const char* what) {
    if (ret < 0) throw EEngineError(ErrorText(what, ret));
}

// Paints the bitmap rectangles of sub on frame (native-endian ARGB, cleared first), clipped to it.
void Paint(AVFrame& frame, const AVSubtitle* sub) {
    // Clearing every row to 0 leaves the canvas fully transparent, so a null sub paints an empty
    // picture.
    for (int y = 0; y < frame.height; ++y)
        std::memset(frame.data[0] + y * frame.linesize[0], 0, frame.width * 4);
    if (!sub) return;
    for (unsigned i = 0; i < sub->num_rects; ++i) {
        const AVSubtitleRect* r = sub->rects[i];
        if (r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1] || r->w <= 0 || r->h <= 0) continue;
        // data[1] holds the palette as 32-bit entries, indexed by the bytes in data[0].
        const uint32_t* palette = reinterpret_cast<const uint32_t*>(r->data[1]);
        // Rows and columns start at max(0, -offset) and stop at the frame's edge, so a rectangle
        // reaching past any side is clipped, not dropped. For example, r->x = -10 skips its first
        // 10 columns.
        for (int y = std::max(0, -r->y); y < r->h && r->y + y < frame.height; ++y) {
            const uint8_t* src = r->data[0] + static_cast<ptrdiff_t>(y) * r->linesize[0];
            auto* dst = reinterpret_cast<uint32_t*>(frame.data[0] + (r->y + y) * frame.linesize[0]);
            for (int x = std::max(0, -r->x); x < r->w && r->x + x < frame.width; ++x) {
                const uint8_t index = src[x];
                // An index at or beyond nb_colors paints a transparent pixel.
                dst[r->x + x] = index < r->nb_colors ? palette[index] : 0;
            }
        }
    }
}

// The subtitle's canvas: its own size where the stream says it, else the first picture's.
void CanvasSize(const AVFormatContext& in, const AVCodecContext& dec, int& width, int& height) {
    width = dec.width;
    height = dec.height;
    // The search runs only when the decoder gave no size, and it stops at the first video stream
    // with a positive size.
    for (unsigned i = 0; (width <= 0 || height <= 0) && i < in.nb_streams; ++i) {
        const AVCodecParameters* p = in.streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && p->width > 0 && p->height > 0) {
            width = p->width;
            height = p->height;
        }
    }
    // Besides an unknown size, a side above 16384 is refused.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        throw EEngineError("Cannot tell the size of the picture subtitles");
}

// dec belongs to the caller so that its width and height, which some decoders set only after a
// cue, can still be read once decoding is done.
std::vector<Cue> ReadCues(AVFormatContext& in, int streamIndex, ff::CodecContextPtr& dec) {
    const AVStream* st = in.streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw EEngineError("No decoder for the picture subtitles");
    dec.reset(avcodec_alloc_context3(codec));
    if (!dec) throw EEngineError("Out of memory");
    Check(avcodec_parameters_to_context(dec.get(), st->codecpar), "Cannot read the picture subtitles");
    dec->pkt_timebase = st->time_base;
    Check(avcodec_open2(dec.get(), codec, nullptr), "Cannot open the decoder of the picture subtitles");
    // Discarding the other streams keeps reading mostly to this track; the stream_index test below
    // still drops any packet that comes through.
    for (unsigned i = 0; i < in.nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex) in.streams[i]->discard = AVDISCARD_ALL;

    std::vector<Cue> cues;
    ff::PacketPtr pkt = ff::MakePacket();
    if (!pkt) throw EEngineError("Out of memory");
    for (;;) {
        const int ret = av_read_frame(&in, pkt.get());
        if (ret == AVERROR_EOF) break;
        Check(ret, "Cannot read the picture subtitles");
        // A packet with no pts cannot be placed in time and is skipped.
        if (pkt->stream_index != streamIndex || pkt->pts == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        SubtitlePtr sub(new AVSubtitle{});
        int got = 0;
        // A damaged cue is left out, as a player would.
        const int used = avcodec_decode_subtitle2(dec.get(), sub.get(), &got, pkt.get());
        // at and length are taken before the unref, which resets the packet's fields.
        const int64_t at = av_rescale_q(pkt->pts, st->time_base, kMicros);
        const int64_t length = pkt->duration > 0 ? av_rescale_q(pkt->duration, st->time_base, kMicros) : 0;
        av_packet_unref(pkt.get());
        if (used < 0 || !got) continue;
        Cue cue;
        // The display times are ms after the packet's time. Example: at = 10,000,000 µs with start
        // 0 and end 2500 gives 10,000,000 to 12,500,000 µs. Without a usable end, the packet's
        // duration bounds the cue; with neither, End stays INT64_MAX, lasting until the next cue.
        cue.Start = at + static_cast<int64_t>(sub->start_display_time) * 1000;
        if (sub->end_display_time > sub->start_display_time && sub->end_display_time != UINT32_MAX)
            cue.End = at + static_cast<int64_t>(sub->end_display_time) * 1000;
        else if (length > 0)
            cue.End = at + length;
        cue.Sub = std::move(sub);
        cues.push_back(std::move(cue));
    }
    // stable_sort keeps file order among equal starts, so when two cues start together CueEvents
    // shows the later one in the file.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.Start < b.Start; });
    return cues;
}

// The writer of the small overlay video: FFV1 with alpha in MKV, timed in ms.
class TPictureWriter {
public:
    // The order matters here. The encoder is opened before the stream's parameters are copied from
    // it, so they include its setup data, and the file is opened before the header is written.
    TPictureWriter(const QString& path, int width, int height) {
        AVFormatContext* raw = nullptr;
        const QByteArray name = path.toUtf8();
        Check(avformat_alloc_output_context2(&raw, nullptr, "matroska", name.constData()),
              "Cannot write the subtitle pictures");
        out_.reset(raw);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
        if (!codec) throw EEngineError("No FFV1 encoder for the subtitle pictures");
        enc_.reset(avcodec_alloc_context3(codec));
        if (!enc_) throw EEngineError("Out of memory");
        enc_->width = width;
        enc_->height = height;
        enc_->pix_fmt = AV_PIX_FMT_RGB32;
        enc_->time_base = kMilliseconds;
        // gop_size 1 makes every frame a key frame, each decodable on its own.
        enc_->gop_size = 1;
        // When the muxer asks for global headers, the flag makes the encoder put its setup data in
        // extradata instead of in the frames.
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(enc_.get(), codec, nullptr), "Cannot open the FFV1 encoder");
        stream_ = avformat_new_stream(out_.get(), nullptr);
        if (!stream_) throw EEngineError("Out of memory");
        Check(avcodec_parameters_from_context(stream_->codecpar, enc_.get()),
              "Cannot write the subtitle pictures");
        stream_->time_base = kMilliseconds;
        Check(avio_open(&out_->pb, name.constData(), AVIO_FLAG_WRITE), "Cannot write the subtitle pictures");
        Check(avformat_write_header(out_.get(), nullptr), "Cannot write the subtitle pictures");
        pkt_ = ff::MakePacket();
        if (!pkt_) throw EEngineError("Out of memory");
    }

    // frame (nullptr: the end) at its pts in ms.
    void Write(AVFrame* frame) {
        // After each frame, every packet the encoder has ready is drained. A null frame flushes
        // the encoder, and once its last packets are written the trailer closes the file, so Write
        // must not be called again.
        Check(avcodec_send_frame(enc_.get(), frame), "Cannot encode the subtitle pictures");
        for (;;) {
            const int ret = avcodec_receive_packet(enc_.get(), pkt_.get());
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
            Check(ret, "Cannot encode the subtitle pictures");
            // Both time bases are kMilliseconds, so this leaves the times unchanged.
            av_packet_rescale_ts(pkt_.get(), enc_->time_base, stream_->time_base);
            pkt_->stream_index = stream_->index;
            Check(av_interleaved_write_frame(out_.get(), pkt_.get()), "Cannot write the subtitle pictures");
        }
        if (!frame) Check(av_write_trailer(out_.get()), "Cannot write the subtitle pictures");
    }

private:
    ff::OutputContextPtr out_;
    ff::CodecContextPtr enc_;
    AVStream* stream_ = nullptr;
    ff::PacketPtr pkt_;
};

}  // namespace

// Each event is a time plus either a cue index to show or -1 to clear. A clearing span gives only
// a clear at its start. Any other span shows from its start to the earlier of its End and the next
// span's start. A clear follows only when the span ends before the next one starts. Example: spans
// (0, 2 s), (5 s, none) and (8 s, 9 s) give show 0 at 0, clear at 2 s, show 1 at 5 s, show 2 at 8
// s and clear at 9 s.
std::vector<TCueEvent> CueEvents(const std::vector<TCueSpan>& cues) {
    std::vector<TCueEvent> events;
    for (size_t i = 0; i < cues.size(); ++i) {
        const TCueSpan& c = cues[i];
        if (c.Clears) {
            events.push_back({c.Start, -1});
            continue;
        }
        // A cue lasts until its end or until the next one replaces it, whichever comes first.
        const int64_t next = i + 1 < cues.size() ? cues[i + 1].Start : INT64_MAX;
        const int64_t end = std::min(c.End, next);
        // A span whose end, or the next span's start, is at or before its own start gives no
        // event.
        if (end <= c.Start) continue;
        events.push_back({c.Start, static_cast<int>(i)});
        if (end != INT64_MAX && end < next) events.push_back({end, -1});
    }
    return events;
}

// Throws EEngineError on any failure, possibly leaving output partly written; Make removes such a
// file.
void RenderSubtitlePictures(const QString& source, int streamIndex, int64_t clipStartUs,
                            const QString& output) {
    AVFormatContext* raw = nullptr;
    const QByteArray name = source.toUtf8();
    Check(avformat_open_input(&raw, name.constData(), nullptr, nullptr), "Cannot open the source");
    ff::InputContextPtr in(raw);
    Check(avformat_find_stream_info(in.get(), nullptr), "Cannot read the source");
    // The index must name an existing stream of subtitle type; text tracks also pass this test.
    if (streamIndex < 0 || streamIndex >= static_cast<int>(in->nb_streams) ||
        in->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
        throw EEngineError("The source has no such subtitle track");
    ff::CodecContextPtr dec;
    int width = 0, height = 0;
    // The size is known after the first cue for some codecs, so the cues are read first.
    std::vector<Cue> cues = ReadCues(*in, streamIndex, dec);
    CanvasSize(*in, *dec, width, height);
    // The conversion's pictures are timed from the source's start, and from the clip's.
    const int64_t shift =
        (in->start_time != AV_NOPTS_VALUE ? in->start_time : 0) + std::max<int64_t>(clipStartUs, 0);

    // One RGB32 frame is reused for every change. Before each paint, av_frame_make_writable in put
    // gives it its own buffer if the encoder still holds a reference to the old one.
    ff::FramePtr frame = ff::MakeFrame();
    if (!frame) throw EEngineError("Out of memory");
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGB32;
    Check(av_frame_get_buffer(frame.get(), 0), "Out of memory");
    TPictureWriter writer(output, width, height);
    int64_t last = -1;  // ms of the last frame written
    auto put = [&](int64_t atUs, const AVSubtitle* sub) {
        // Times before the output's start are clamped to 0 ms.
        const int64_t ms = std::max<int64_t>(0, av_rescale_q(atUs - shift, kMicros, kMilliseconds));
        Check(av_frame_make_writable(frame.get()), "Out of memory");
        Paint(*frame, sub);
        // The muxer needs growing times; changes in one ms keep their order.
        frame->pts = std::max(ms, last + 1);
        writer.Write(frame.get());
        last = frame->pts;
    };
    std::vector<TCueSpan> spans;
    // A cue with no rectangles marks a clear.
    for (const Cue& c : cues) spans.push_back({c.Start, c.End, c.Sub->num_rects == 0});
    const std::vector<TCueEvent> events = CueEvents(spans);
    // What shows at the output's start is the last change made by then; before any, nothing.
    size_t first = 0;
    while (first + 1 < events.size() && events[first + 1].At <= shift) ++first;
    // Example: with shift 10 s and events at 2 s (show), 5 s (clear) and 12 s (show), first stops
    // at the 5 s clear, which is written at 0 ms, and the 12 s cue is written at 2000 ms. A blank
    // frame at the start is added only when no event falls at or before shift.
    if (events.empty() || events[first].At > shift) put(shift, nullptr);
    for (size_t i = first; i < events.size(); ++i)
        put(events[i].At, events[i].Cue >= 0 ? cues[events[i].Cue].Sub.get() : nullptr);
    // The null frame flushes the encoder and writes the trailer.
    writer.Write(nullptr);
}

// Gives a graph that runs chain on the input as [picture] and reads file as [subpictures] from
// fromUs. It scales the subtitle canvas to the picture with scale2ref, then overlays it;
// eof_action=repeat keeps the last subtitle frame once the file ends. For example, fromUs
// 1,500,000 adds ":seek_point=1.500000".
std::string SubtitleOverlayFilter(const QString& file, const std::string& chain, int64_t fromUs) {
    // Not std::to_string: the user's locale may write a decimal comma, which splits the graph.
    // The movie source seeks back to the frame at or before its seek point; frames keep their times.
    const std::string seek =
        fromUs > 0 ? ":seek_point=" + QString::number(fromUs / 1e6, 'f', 6).toStdString() : std::string();
    const std::string source = "movie=" + FilterGraphArgument(file) + seek + " [subpictures]";
    std::string picture;
    const std::string out = " [out]";
    // A chain already ending in " [out]" has that label renamed to " [picture]". Any other chain
    // is wrapped as "[in] chain [picture]", and an empty chain becomes the pass-through null
    // filter.
    if (chain.size() > out.size() && chain.compare(chain.size() - out.size(), out.size(), out) == 0)
        picture = chain.substr(0, chain.size() - out.size()) + " [picture]";
    else
        picture = "[in] " + (chain.empty() ? std::string("null") : chain) + " [picture]";
    // The canvas is brought to the picture's size, whatever crop and scaling made of it.
    return picture + "; " + source +
           "; [subpictures][picture] scale2ref [subscaled][base]; [base][subscaled] "
           "overlay=eof_action=repeat [out]";
}

TSubtitlePictureFiles::TSubtitlePictureFiles() = default;
TSubtitlePictureFiles::~TSubtitlePictureFiles() = default;

// Creates the work folder on first use and keeps it for the object's lifetime. Each call writes
// subtitles-N.mkv, with N counting up from 1, so names never repeat within the folder. Returns the
// path, or an empty string with lastError_ set when the folder or the rendering fails; a failed
// render's file is removed.
QString TSubtitlePictureFiles::Make(const QString& source, int streamIndex, int64_t clipStartUs) {
    if (!folder_) {
        // The process number in the name lets a later start remove what a killed run left.
        auto folder = std::make_unique<QTemporaryDir>(
            TOutputLeftovers::WorkFolderTemplate(QDir::tempPath(), "zorbin-subpictures-"));
        if (!folder->isValid()) {
            lastError_ = QStringLiteral("Cannot create a work folder for the subtitle pictures: ") +
                         folder->errorString();
            return QString();
        }
        folder_ = std::move(folder);
    }
    const QString path = QDir(folder_->path()).filePath(QStringLiteral("subtitles-%1.mkv").arg(++made_));
    try {
        RenderSubtitlePictures(source, streamIndex, clipStartUs, path);
    } catch (const EEngineError& e) {
        lastError_ = QString::fromStdString(e.what());
        QFile::remove(path);
        return QString();
    }
    return path;
}
