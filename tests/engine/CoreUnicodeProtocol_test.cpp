/*
 * Checks the "unicode:" address scheme that carries a UTF-8 path to the library's I/O. An address
 * is the prefix plus an optional "file:" plus the path, and any colons after the prefix belong to
 * the path. Opening for reading gives a seekable context with the file's size and end-of-file.
 * Opening for writing truncates the file. A missing file fails with ENOENT. Demuxing, and muxing
 * an mp4 with its index moved to the front, work through the same addresses.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "engine/core/EngineUtils.h"
#include "engine/core/FormatIO.h"
#include "engine/core/UnicodeProtocol.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempDir;

// QString::toStdString gives UTF-8, the encoding the addresses carry.
std::string Utf8(const QString& s) { return s.toStdString(); }

// i * 7 alone repeats every 256 bytes; adding i / 251 shifts that cycle, so a read from a wrong
// offset does not match by chance. Byte 256 is 1, where byte 0 is 0.
QByteArray Pattern(int size) {
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

TEST(UnicodeProtocol, AddressesNameTheirPath) {
    // With or without "file:", the path is what follows. Colons and non-ASCII letters inside the
    // path survive.
    const std::pair<const char*, const char*> cases[] = {
        {"unicode:file:/a b/c.mp4", "/a b/c.mp4"},
        {"unicode:/a b/c.mp4", "/a b/c.mp4"},
        {"unicode:file:/tmp/a:b/c.mp4", "/tmp/a:b/c.mp4"},
        {"unicode:file:/tmp/vidéo ü.mkv", "/tmp/vidéo ü.mkv"},
    };
    for (auto [address, path] : cases) EXPECT_EQ(UnicodeAddressPath(address), path) << address;
    EXPECT_EQ(UnicodeAddress("/x:y/é.mp4"), "unicode:file:/x:y/é.mp4");
    EXPECT_EQ(UnicodeAddressPath(UnicodeAddress("/x:y/é.mp4")), "/x:y/é.mp4");
    EXPECT_TRUE(IsUnicodeAddress("unicode:file:/a"));
    EXPECT_FALSE(IsUnicodeAddress("file:/a"));
    // The prefix counts only at the start of the text.
    EXPECT_FALSE(IsUnicodeAddress("/home/unicode:x"));
    EXPECT_FALSE(IsUnicodeAddress(nullptr));
}

TEST(UnicodeProtocol, ReadsAndSeeksAFileWithANonAsciiNameInAPathWithBlanks) {
    TempDir dir(true);
    const QString path = dir.File(QString::fromUtf8("clip ünï €.bin"));
    const QByteArray data = Pattern(200000);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    AVIOContext* pb = nullptr;
    ASSERT_EQ(UnicodeOpen(&pb, UnicodeAddress(Utf8(path)), AVIO_FLAG_READ), 0);
    ASSERT_TRUE(IsUnicodeContext(pb));
    // The size is reported both by avio_size and by a seek with AVSEEK_SIZE.
    EXPECT_EQ(avio_size(pb), data.size());
    EXPECT_EQ(avio_seek(pb, 0, AVSEEK_SIZE), data.size());

    QByteArray head(1000, 0);
    EXPECT_EQ(avio_read(pb, reinterpret_cast<unsigned char*>(head.data()), head.size()), head.size());
    EXPECT_EQ(head, data.left(1000));

    EXPECT_EQ(avio_seek(pb, 150000, SEEK_SET), 150000);
    QByteArray middle(100, 0);
    EXPECT_EQ(avio_read(pb, reinterpret_cast<unsigned char*>(middle.data()), middle.size()), middle.size());
    EXPECT_EQ(middle, data.mid(150000, 100));

    EXPECT_EQ(avio_seek(pb, data.size() - 10, SEEK_SET), data.size() - 10);
    QByteArray tail(100, 0);
    // Only 10 bytes remain after the seek, so a 100-byte read returns 10 and sets end-of-file.
    EXPECT_EQ(avio_read(pb, reinterpret_cast<unsigned char*>(tail.data()), tail.size()), 10);
    EXPECT_EQ(tail.left(10), data.right(10));
    EXPECT_TRUE(avio_feof(pb));
    EXPECT_EQ(UnicodeClose(&pb), 0);
    // Closing also clears the caller's pointer.
    EXPECT_EQ(pb, nullptr);
}

TEST(UnicodeProtocol, WritingCreatesOrTruncatesTheFile) {
    TempDir dir(true);
    const QString path = dir.File(QString::fromUtf8("sortie é.bin"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(Pattern(500000));
    }
    const QByteArray data = Pattern(100001);
    AVIOContext* pb = nullptr;
    // The generic OpenIOContext accepts the same address.
    ASSERT_EQ(OpenIOContext(&pb, UnicodeAddress(Utf8(path)), AVIO_FLAG_WRITE, nullptr), 0);
    avio_write(pb, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    EXPECT_EQ(CloseIOContext(&pb), 0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old file held 500000 bytes; an exact match with the 100001 written shows it was
    // truncated.
    EXPECT_EQ(file.readAll(), data);
}

TEST(UnicodeProtocol, AMissingFileFailsWithNoSuchFile) {
    TempDir dir(true);
    AVIOContext* pb = nullptr;
    const int result = UnicodeOpen(&pb, UnicodeAddress(Utf8(dir.File("absent.mp4"))), AVIO_FLAG_READ);
    EXPECT_EQ(result, AVERROR(ENOENT));
    // ErrorText joins the given name and the system's message for the code.
    EXPECT_EQ(ErrorText("absent.mp4", result), "absent.mp4: No such file or directory");
    EXPECT_EQ(pb, nullptr);
    ff::InputContextPtr input;
    // Opening a format context reports the same code.
    EXPECT_EQ(OpenInputContext(input, UnicodeAddress(Utf8(dir.File("absent.mp4"))), nullptr, nullptr),
              AVERROR(ENOENT));
}

// Demuxing and muxing by address, including the extra read the mp4 muxer makes to move its
// index to the front.
TEST(UnicodeProtocol, FormatContextsDemuxAndMuxThroughIt) {
    // The fixture is one second at 10 frames a second, so the source holds 10 packets.
    const QString fixture =
        testsupport::Fixture("core-unicode-source.mkv",
                             {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"});
    ASSERT_FALSE(fixture.isEmpty());
    TempDir dir(true);
    const QString source = dir.File(QString::fromUtf8("entrée ü.mkv"));
    ASSERT_TRUE(QFile::copy(fixture, source));
    const QString target = dir.File(QString::fromUtf8("sortie é.mp4"));

    ff::InputContextPtr input;
    ASSERT_EQ(OpenInputContext(input, UnicodeAddress(Utf8(source)), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
    ASSERT_EQ(input->nb_streams, 1u);

    ff::OutputContextPtr output;
    const std::string address = UnicodeAddress(Utf8(target));
    // No format is given, and the name check shows mp4 is chosen from the address's extension.
    ASSERT_EQ(AllocOutputContext(output, nullptr, nullptr, address), 0);
    EXPECT_STREQ(output->oformat->name, "mp4");
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar), 0);
    // A zero tag lets the mp4 muxer choose its own tag for the copied stream.
    stream->codecpar->codec_tag = 0;
    ASSERT_EQ(OpenOutputFile(output.get(), address, nullptr), 0);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    ASSERT_GE(avformat_write_header(output.get(), &options), 0);
    av_dict_free(&options);
    ff::PacketPtr packet = ff::MakePacket();
    int packets = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        // Timestamps are moved from the source stream's time base to the one the muxer picked.
        av_packet_rescale_ts(packet.get(), input->streams[0]->time_base, stream->time_base);
        packet->stream_index = 0;
        ASSERT_GE(av_interleaved_write_frame(output.get(), packet.get()), 0);
        ++packets;
    }
    ASSERT_GE(av_write_trailer(output.get()), 0);
    // Both contexts are released before the file is probed.
    output.reset();
    input.reset();

    EXPECT_EQ(packets, 10);
    EXPECT_EQ(testsupport::ProbeValue(target, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(testsupport::ProbeValue(target, "stream=nb_frames", "v:0"), "10");
}

}  // namespace
