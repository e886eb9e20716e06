/*
 * Runs the grab function over the requests in order on a worker, and queues each picture back to
 * this object's thread, where Put writes it into the matching list entry. The object deletes
 * itself when the work finishes. Put keeps a picture only if the entry still exists and still
 * holds the same file and start. The destructor cancels the work and waits for the worker without
 * serving events.
 */
#include "editing/clip/ClipThumbnails.h"

#include "engine/core/OffThreadWork.h"
#include "jobs/filelist/FileListModel.h"

TClipThumbnails::TClipThumbnails(TFileListModel& list, TGrab grab, std::vector<TRequest> requests)
    : QObject(&list), list_(list), requests_(std::move(requests)) {
    work_ = std::make_unique<TOffThreadWork>(
        [this, grab = std::move(grab)](const std::atomic<bool>& cancelled) {
            // Cancellation is checked between grabs, so a grab already running completes but its
            // picture is still posted.
            for (size_t i = 0; i < requests_.size() && !cancelled; ++i) {
                QImage picture = grab(requests_[i].File, requests_[i].Pts);
                // Queued, so Put runs on this object's thread. The index is captured by value, and
                // requests_ never changes, so it stays valid.
                QMetaObject::invokeMethod(
                    this, [this, i, picture = std::move(picture)] { Put(i, picture); }, Qt::QueuedConnection);
            }
        },
        [this] { deleteLater(); });
}

TClipThumbnails::~TClipThumbnails() {
    // The list (and the window that owns it) may be going: a grab never waits for this thread, so
    // waiting for it serves no events.
    closing_ = true;
    // Cancel comes before the wait so the worker stops after its current grab instead of working
    // through the rest.
    work_->Cancel();
    work_->WaitWithoutEvents();
    work_.reset();
}

void TClipThumbnails::Put(size_t index, const QImage& picture) {
    const TRequest& request = requests_[index];
    if (closing_ || picture.isNull() || !request.Segment.isValid()) return;
    TFileOption& segment = list_.Entry(request.Segment);
    // A different file or start means the row was edited after the request, and the picture no
    // longer belongs to it.
    if (segment.FileName != request.File || segment.ClipStart != request.Pts) return;
    segment.Thumbnail = picture;
    list_.EntryChanged(request.Segment);
}
