#pragma once

// The event types of the encoder component; the records they carry are in EventRecords.h.

#include <cstdint>
#include <functional>

#include "engine/core/EventRecords.h"

class TFFBaseComponent;
class TCustomFFmpeg;
struct AVFormatContext;

// Event types of the encoder component. Sender is the component, except for
// OnBeforeFindStreamInfo whose Sender is the job that opens the file.
using TProgressEvent = std::function<void(TFFBaseComponent* Sender, PProgressInfo AProgressInfo)>;
using TTerminateEvent = std::function<void(TFFBaseComponent* Sender, const TTerminateInfo& ATerminateInfo)>;
using TPreviewBitmapEvent = std::function<void(TFFBaseComponent* Sender, const TPreviewInfo& APreviewInfo)>;
using TVideoHookEvent = std::function<void(TFFBaseComponent* Sender, PHookInfo AHookInfo)>;
using TFrameHookEvent = std::function<void(TFFBaseComponent* Sender, PFrameHookInfo AHookInfo)>;
using TAudioHookEvent =
    std::function<void(TFFBaseComponent* Sender, int ATaskIndex, const int64_t APTS, uint8_t* ASample,
                       int ASize, int ASampleRate, int AChannels, int ASampleFormat)>;
using TBeforeFindStreamInfoEvent =
    std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext)>;
// A file given to AddTask or AddInputFile was opened and probed; raised in that call, on its
// thread, so that what the file holds can be read without opening it a second time.
using TInputProbedEvent = std::function<void(const AVFormatContext& AFormatContext)>;
