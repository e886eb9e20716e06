/*
 * A flat table model over a vector of rows, each holding a caption, a file record and a key frame
 * start. Cell texts are built from the record on every data call, so a SetSegment is at once
 * visible in the start, end and duration cells. Append and Remove wrap the vector change in the
 * model's insert and remove notifications. The setters ignore out-of-range rows and report only
 * the columns whose text can change.
 */
#include "editing/clip/ClipRows.h"

#include "jobs/KeyFrames.h"
#include "playback/player/Timeline.h"

namespace {

// One caption per TColumn in enum order. The close column has no visible caption and offers
// "Delete" as accessible text instead.
const char* const kHeaders[TClipRows::ColumnCount] = {"Title", "Start Time", "End Time", "Duration", ""};

}  // namespace

// A valid parent has no children, so the model stays a flat list with nothing to expand.
int TClipRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TClipRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TClipRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const TRow& row = rows_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case ColTitle:
                // The key frame is added only when known (not -1) and strictly before the start.
                // For example, a start of 7 000 000 µs with a key frame at 5 000 000 µs gets the
                // suffix, while a key frame equal to the start shows the caption alone.
                if (row.KeyFrameStart >= 0 && row.KeyFrameStart < row.Record.ClipStart)
                    return row.Caption + QStringLiteral(" \u2014 ") + KeyFrameStartText(row.KeyFrameStart);
                return row.Caption;
            case ColStart:
                return FormatTimeText(row.Record.ClipStart);
            case ColEnd:
                return FormatTimeText(row.Record.ClipStart + row.Record.Duration);
            case ColDuration:
                return FormatTimeText(row.Record.Duration);
            default:
                return {};
        }
    }
    if (role == Qt::AccessibleTextRole && index.column() == ColClose) return QStringLiteral("Delete");
    // Every cell reports left and vertically centred alignment; the row painter reads this role.
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant TClipRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaders[section]);
    if (role == Qt::AccessibleTextRole && section == ColClose) return QStringLiteral("Delete");
    return {};
}

TSegmentTimes TClipRows::Segment(int row) const {
    // at() throws std::out_of_range for a bad row, unlike the setters, which return quietly.
    const TFileOption& r = rows_.at(row).Record;
    return {r.ClipStart, r.Duration};
}

int TClipRows::Append(const QString& caption, const TFileOption& record) {
    const int row = Count();
    // The new row's index is the old count, announced before push_back so views never see a count
    // that disagrees with the notifications.
    beginInsertRows({}, row, row);
    rows_.push_back({caption, record, -1});
    endInsertRows();
    return row;
}

void TClipRows::Remove(int row) {
    if (row < 0 || row >= Count()) return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TClipRows::SetSegment(int row, const TSegmentTimes& segment) {
    if (row < 0 || row >= Count()) return;
    rows_[row].Record.ClipStart = segment.ClipStart;
    rows_[row].Record.Duration = segment.Duration;
    rows_[row].KeyFrameStart = -1;  // found again for the new start
    // The title is included because a reset key frame start removes its suffix. The close column
    // never changes.
    emit dataChanged(index(row, ColTitle), index(row, ColDuration));
}

void TClipRows::SetKeyFrameStart(int row, int64_t us) {
    // An unchanged value returns without a dataChanged, so repeated reports of the same key frame
    // cause no repaint.
    if (row < 0 || row >= Count() || rows_[row].KeyFrameStart == us) return;
    rows_[row].KeyFrameStart = us;
    emit dataChanged(index(row, ColTitle), index(row, ColTitle));
}

void TClipRows::SetThumbnail(int row, const QImage& picture) {
    if (row < 0 || row >= Count()) return;
    // No dataChanged is emitted, because no column of this model shows the thumbnail.
    rows_[row].Record.Thumbnail = picture;
}
