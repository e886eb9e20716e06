#pragma once

#include <QImage>
#include <memory>

#include "engine/core/FormatConverter.h"
#include "playback/decoder/CustomDecoder.h"
#include "playback/decoder/PictureDeinterlacer.h"

// Adds seeking and picture-at-a-time decoding of one video stream to TCustomDecoder, and turns
// the last picture into a 24-bit bitmap. Only a file the decoder opened itself can be read.
class TFFDecoder : public TCustomDecoder {
public:
    TFFDecoder();
    ~TFFDecoder() override;

    void CloseFile() override;

    // position is µs from the start of the media, or a byte offset with AVSEEK_FLAG_BYTE; flags
    // are the library's seek flags (low four bits used). A seek by time makes the next Decode
    // give the first picture at or after position (the last picture when none is).
    bool Seek(int64_t position, uint8_t flags = 0);
    // Decodes the next picture of videoStreamIndex (-1 = the stream decoded so far, else the
    // first video stream).
    bool Decode(int videoStreamIndex = -1);
    // Converts the last picture into bitmap (24 bits per pixel).
    bool CopyToBitmap(QImage& bitmap);

    bool Deinterlace() const { return deinterlace_; }
    void SetDeinterlace(bool value) { deinterlace_ = value; }

    // Timing of the last picture: µs relative to its stream's start, AV_NOPTS_VALUE when unknown.
    int64_t FramePTS() const { return framePTS_; }
    bool PictureReady() const { return pictureReady_; }
    bool KeyFrame() const { return keyFrame_; }
    int PictureType() const { return pictureType_; }
    int PictureWidth() const { return pictureWidth_; }
    int PictureHeight() const { return pictureHeight_; }
    int PicturePixelFormat() const { return pictureFormat_; }
    int64_t PacketDTS() const { return packetDTS_; }
    int64_t PacketPTS() const { return packetPTS_; }
    int PacketStreamIndex() const { return packetStreamIndex_; }
    int64_t BytePosition() const { return bytePosition_; }
    int64_t PreviousBytePosition() const { return previousBytePosition_; }
    int DefaultStreamIndex() const { return defaultStreamIndex_; }
    int SelectedStreamIndex() const { return selectedStreamIndex_; }
    bool ReadingEnded() const { return readingEnded_; }
    bool EndOfStream() const { return endOfStream_; }

protected:
    void RefreshStreamInfo() override;

private:
    void RequireOwnedContext();
    bool IsImageSequence() const;
    int64_t InputPosition() const;
    void OpenVideoCodec(int streamIndex);
    void CloseCodecs();
    void ClearPicture();
    bool StorePicture(int64_t positionBeforeRead);
    int SeekInput(int64_t target, int flags);
    bool PictureBefore(int64_t position) const;
    void FindPictureAt(int64_t position, int64_t target);
    AVFrame* DeinterlacedOrOriginal();

    std::unique_ptr<TFormatConverter> converter_;

    int defaultStreamIndex_ = -1;
    int64_t startTime_ = -1;  // default stream's time base; container µs without one

    int selectedStreamIndex_ = -1;
    ff::CodecContextPtr videoCodec_;
    int videoCodecStreamIndex_ = -1;

    bool deinterlace_ = false;
    TPictureDeinterlacer deinterlacer_;
    ff::FramePtr deinterlaced_ = ff::MakeFrame();

    bool readingEnded_ = false;  // the demuxer failed once; the codec is being drained
    bool endOfStream_ = false;   // nothing more will come
    int readError_ = 0;          // what ended the reading

    ff::PacketPtr packet_ = ff::MakePacket();
    ff::FramePtr frame_ = ff::MakeFrame();
    int64_t lastPacketDTS_ = AV_NOPTS_VALUE;
    int64_t lastPacketPTS_ = AV_NOPTS_VALUE;
    int lastPacketFlags_ = 0;

    // The last picture. It holds its own reference to the codec's buffers, so it survives
    // further decoding without a copy of its pixels.
    ff::FramePtr picture_ = ff::MakeFrame();
    int pictureFormat_ = -1;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    bool keyFrame_ = false;
    int pictureType_ = 0;
    bool pictureReady_ = false;
    bool pictureHeld_ = false;  // found by Seek, handed out by the next Decode

    int64_t framePTS_ = AV_NOPTS_VALUE;
    int64_t previousFramePTS_ = AV_NOPTS_VALUE;
    int64_t packetDTS_ = AV_NOPTS_VALUE;
    int64_t packetPTS_ = AV_NOPTS_VALUE;
    int packetStreamIndex_ = -1;
    int64_t bytePosition_ = -1;
    int64_t previousBytePosition_ = -1;
};
