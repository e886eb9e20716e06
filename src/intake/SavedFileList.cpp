/*
 * Saves the file list as JSON and rebuilds it on start. Any model change arms a single-shot timer;
 * when it fires, Snapshot copies the list on the window thread and a std::thread runs Write, whose
 * result comes back through a queued call into Written. One writer runs at a time: a change during
 * a write sets pending_, and Save and Flush join the writer first, so thumbnails_ is never used by
 * two threads. Restore rebuilds plain files through the clip list and merge groups through
 * temporary plain entries.
 */
#include "intake/SavedFileList.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include "base/HalvLog.h"
#include "common/WholeFile.h"
#include "intake/FileOptionJson.h"
#include "intake/WorkerPriority.h"
#include "jobs/filelist/FileListModel.h"

namespace {

constexpr int kFormatVersion = 1;
// Example: a write that took 200 ms sets the next delay to max(300, 200 × 4) = 800 ms, so about
// 200 of every 1000 ms go to writing.
constexpr int kDelayPerWriteCost = 4;  // the writer is busy at most a fifth of the time

// JSON keys of each saved node; Restore treats any Kind other than kMerge as a file.
const QString kKind = QStringLiteral("Kind");
const QString kChecked = QStringLiteral("Checked");
const QString kOption = QStringLiteral("Option");
const QString kChildren = QStringLiteral("Children");
const QString kFile = QStringLiteral("file");
const QString kMerge = QStringLiteral("merge");

bool SourceExists(const TFileOption& option) { return QFileInfo(option.FileName).isFile(); }

QString NameOf(const TFileOption& option) { return QFileInfo(option.FileName).fileName(); }

struct TSavedNode {
    bool Checked = true;
    TFileOption Option;
};

TSavedNode ReadNode(const QJsonObject& object) {
    return {object.value(kChecked).toBool(true), FileOptionFromJson(object.value(kOption).toObject())};
}

std::vector<TSavedNode> ReadChildren(const QJsonObject& object) {
    std::vector<TSavedNode> children;
    for (const QJsonValue& child : object.value(kChildren).toArray())
        children.push_back(ReadNode(child.toObject()));
    return children;
}

// Puts the saved records and check states back over the children the list made for them.
void OverwriteChildren(TFileListModel& list, const QModelIndex& parent,
                       const std::vector<TSavedNode>& saved) {
    // Bounded by both counts: with 3 children made and 2 saved, only the first 2 are overwritten
    // and the third keeps what the list made.
    for (int i = 0; i < list.rowCount(parent) && i < static_cast<int>(saved.size()); ++i) {
        const QModelIndex child = list.index(i, 0, parent);
        list.Entry(child) = saved[i].Option;
        list.EntryChanged(child);
        list.SetChecked(child, saved[i].Checked);
    }
}

// Adds the file, rebuilds its segments, then sets its check state last, once its children exist.
void RestoreFile(TFileListModel& list, const TSavedNode& file, const std::vector<TSavedNode>& segments) {
    const QModelIndex index = list.AddEntry(file.Option, false);
    if (!segments.empty()) {
        // The clip list is the list's one way to make segments.
        list.FillClipList(index);
        for (const TSavedNode& segment : segments)
            list.PutClip(static_cast<int>(list.ClipList().size()), segment.Option);
        list.WriteBackClips(index);
        OverwriteChildren(list, index, segments);
    }
    list.SetChecked(index, file.Checked);
}

void RestoreMergeGroup(TFileListModel& list, const TSavedNode& group,
                       const std::vector<TSavedNode>& members) {
    // The members enter as plain entries that a merge copies; the plain entries go again after.
    list.ClearSelection();
    std::vector<QPersistentModelIndex> temporary;
    for (const TSavedNode& member : members) {
        const QModelIndex index = list.AddEntry(member.Option, false);
        temporary.emplace_back(index);
        list.Select(index);
    }
    const QPersistentModelIndex merged = list.MakeMergeGroup(QString());
    // Only the temporary entries are selected again, so RemoveSelected takes them and leaves the
    // new group.
    list.ClearSelection();
    for (const QPersistentModelIndex& index : temporary) list.Select(index);
    list.RemoveSelected();
    // When no group was made the members are still removed, so the group is not restored at all.
    if (!merged.isValid()) return;
    list.Entry(merged) = group.Option;
    list.EntryChanged(merged);
    OverwriteChildren(list, merged, members);
    list.SetChecked(merged, group.Checked);
}

}  // namespace

// The list's insert, remove, move, data, reset and layout signals all lead to Changed; the timer
// fires once per start and then calls SaveInBackground.
TSavedFileList::TSavedFileList(TFileListModel& list, const QString& settingsFolder, QObject* parent)
    : QObject(parent),
      list_(list),
      path_(QDir(settingsFolder).filePath(QLatin1String(FileName))),
      thumbnails_(std::make_unique<TThumbnailTexts>()) {
    saveFailures_.SetReport([this](const QString& text) { emit saveFailed(text); });
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(SaveDelayMs);
    connect(timer_, &QTimer::timeout, this, &TSavedFileList::SaveInBackground);
    connect(&list_, &QAbstractItemModel::rowsInserted, this, &TSavedFileList::Changed);
    connect(&list_, &QAbstractItemModel::rowsRemoved, this, &TSavedFileList::Changed);
    connect(&list_, &QAbstractItemModel::rowsMoved, this, &TSavedFileList::Changed);
    connect(&list_, &QAbstractItemModel::dataChanged, this, &TSavedFileList::Changed);
    connect(&list_, &QAbstractItemModel::modelReset, this, &TSavedFileList::Changed);
    connect(&list_, &QAbstractItemModel::layoutChanged, this, &TSavedFileList::Changed);
}

// Flush saves on this thread and joins the writer, which still uses this object; a joinable
// std::thread must not be destroyed.
TSavedFileList::~TSavedFileList() { Flush(); }

void TSavedFileList::Changed() {
    // Steady changes still save every SaveDelayMs: the timer is not pushed back.
    if (!restoring_ && !timer_->isActive()) timer_->start();
}

// A waiting timer or a change held back during a background write is saved synchronously first;
// then any writer still running is joined.
void TSavedFileList::Flush() {
    if (timer_->isActive() || pending_) Save();
    WaitForWriter();
}

void TSavedFileList::WaitForWriter() {
    // The writer never waits for this thread, so joining it cannot deadlock.
    if (writer_.joinable()) writer_.join();
}

// Copies two levels only: the top rows and their direct children; children are never marked Merge
// and carry no children of their own.
TSavedFileList::TSnapshot TSavedFileList::Snapshot() const {
    TSnapshot snapshot;
    for (int row = 0; row < list_.rowCount(); ++row) {
        const QModelIndex top = list_.index(row, 0);
        TSnapshotNode node{list_.IsChecked(top),
                           list_.NodeKind(top) == TFileListModel::TNodeKind::MergeGroup,
                           list_.Entry(top),
                           {}};
        for (int i = 0; i < list_.rowCount(top); ++i) {
            const QModelIndex child = list_.index(i, 0, top);
            node.Children.push_back({list_.IsChecked(child), false, list_.Entry(child), {}});
        }
        snapshot.push_back(std::move(node));
    }
    return snapshot;
}

// Static and fed only by its arguments, so it can run on the writer; the thumbnail store goes to
// FileOptionToJson for each record.
QString TSavedFileList::Write(const TSnapshot& snapshot, const QString& path, TThumbnailTexts& thumbnails) {
    auto toJson = [&thumbnails](const TSnapshotNode& node) {
        return QJsonObject{{kChecked, node.Checked}, {kOption, FileOptionToJson(node.Option, &thumbnails)}};
    };
    QJsonArray entries;
    for (const TSnapshotNode& top : snapshot) {
        QJsonObject node = toJson(top);
        node.insert(kKind, top.Merge ? kMerge : kFile);
        QJsonArray children;
        for (const TSnapshotNode& child : top.Children) children.append(toJson(child));
        if (!children.isEmpty()) node.insert(kChildren, children);
        entries.append(node);
    }
    thumbnails.DropUnused();
    const QJsonObject root{{"Version", kFormatVersion}, {"Entries", entries}};

    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!SaveWholeFile(path, QJsonDocument(root).toJson(QJsonDocument::Compact), &error)) return error;
    return QString();
}

// An empty error clears the failure notice's text and emits saved; otherwise the user text with
// the cause goes to the notice.
void TSavedFileList::Written(const QString& error) {
    lastError_ = error;
    saveFailures_.Saved(
        error.isEmpty()
            ? QString()
            : QStringLiteral("The file list could not be saved; the last saved list is kept. ") + error);
    if (error.isEmpty()) emit saved();
}

// Stops the timer and clears pending_ because this save covers them, joins any writer so two
// writes never overlap, and zeroes runningSave_ so that writer's queued report is ignored.
bool TSavedFileList::Save() {
    timer_->stop();
    pending_ = false;
    WaitForWriter();
    runningSave_ = 0;  // its own report is stale now
    Written(Write(Snapshot(), path_, *thumbnails_));
    return lastError_.isEmpty();
}

void TSavedFileList::SaveInBackground() {
    if (writer_.joinable()) {
        // One save at a time; the next one starts when this one is done.
        pending_ = true;
        return;
    }
    pending_ = false;
    // Copying the records is cheap (their texts and pictures are shared); encoding the new
    // thumbnails and writing the file happen on the writer.
    const int serial = ++saveSerial_;
    // Each background save gets a new serial; the snapshot is taken here on the window thread and
    // moved into the writer.
    runningSave_ = serial;
    writer_ = std::thread([this, serial, snapshot = Snapshot()] {
        YieldToWindowThread();
        QElapsedTimer clock;
        clock.start();
        const QString error = Write(snapshot, path_, *thumbnails_);
        const qint64 cost = clock.elapsed();
        QMetaObject::invokeMethod(
            this,
            [this, serial, error, cost] {
                // A Save that ran after this writer started has zeroed runningSave_, so this
                // report is dropped.
                if (serial != runningSave_) return;
                runningSave_ = 0;
                WaitForWriter();
                // A long list is written less often, so that saving stays a small part of the work.
                timer_->setInterval(std::max<qint64>(SaveDelayMs, cost * kDelayPerWriteCost));
                Written(error);
                // A change that came during the write starts the next save now instead of waiting
                // for the timer.
                if (pending_) SaveInBackground();
            },
            Qt::QueuedConnection);
    });
}

QStringList TSavedFileList::Restore() {
    QFile file(path_);
    if (!file.exists()) return {};
    QJsonParseError parseError{};
    QJsonDocument document;
    // A file that cannot be opened leaves the document null and is handled as damaged.
    if (file.open(QIODevice::ReadOnly)) document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    const QJsonObject root = document.object();
    if (document.isNull() || !root.value("Entries").isArray()) {
        // Keep the damaged file (and any set aside before) for a look; the list starts empty.
        const QString aside = SetAsideDamagedFile(path_);
        damaged_ =
            aside.isEmpty()
                ? QStringLiteral("The saved file list %1 is damaged; the list starts empty.").arg(path_)
                : QStringLiteral(
                      "The saved file list was damaged; it was set aside as %1 and the list "
                      "starts empty.")
                      .arg(aside);
        LogError(damaged_);
        return {};
    }

    QStringList vanished;
    // Rows added from here on arm no save; a single Save follows only when entries were dropped.
    restoring_ = true;
    for (const QJsonValue& value : root.value("Entries").toArray()) {
        const QJsonObject object = value.toObject();
        const TSavedNode node = ReadNode(object);
        std::vector<TSavedNode> children = ReadChildren(object);
        // A merge group comes back only when it has members and all of them exist; each missing
        // member is named, and a group without members is dropped unnamed.
        if (object.value(kKind).toString() == kMerge) {
            bool whole = !children.empty();
            for (const TSavedNode& member : children) {
                if (SourceExists(member.Option)) continue;
                vanished << NameOf(member.Option);
                whole = false;
            }
            if (whole) RestoreMergeGroup(list_, node, children);
        } else if (node.Option.FileName.isEmpty()) {
            continue;
        } else if (!SourceExists(node.Option)) {
            vanished << NameOf(node.Option);
        } else {
            RestoreFile(list_, node, children);
        }
    }
    list_.ClearSelection();
    restoring_ = false;
    // What was dropped must not come back at the next start either.
    if (!vanished.isEmpty()) Save();
    return vanished;
}
