#pragma once

#include <QImage>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFileListModel;
class TOffThreadWork;

// The segments' pictures after the clip window's OK: grabbed one after the other off the window
// thread, each put into its segment entry as it arrives (the segments are in the list at once,
// with their file's picture meanwhile). It belongs to the list, so it outlasts the window, and
// removes itself when the last picture is in. A segment that was removed or changed meanwhile
// keeps what it has.
class TClipThumbnails : public QObject {
    Q_OBJECT
public:
    // A picture of file at pts (µs) fitted into a list thumbnail, or a null image; called on the
    // worker thread, and never waits for the window thread.
    using TGrab = std::function<QImage(const QString& file, int64_t pts)>;
    struct TRequest {
        QPersistentModelIndex Segment;
        QString File;
        int64_t Pts = 0;
    };

    // Starts grabbing; list becomes the parent.
    TClipThumbnails(TFileListModel& list, TGrab grab, std::vector<TRequest> requests);
    // Gives up the pictures not yet grabbed.
    ~TClipThumbnails() override;

private:
    void Put(size_t index, const QImage& picture);

    TFileListModel& list_;
    const std::vector<TRequest> requests_;  // read by both threads, never changed
    bool closing_ = false;
    std::unique_ptr<TOffThreadWork> work_;
};
