#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "editing/clip/ClipTimes.h"
#include "profiles/FileOption.h"

// The clip window's segment rows: a caption (the segment title) and the record each row owns,
// shown in five columns: title, start, end, duration and the close column. The time texts are
// always those of the record, so the cells and the segment cannot disagree.
class TClipRows : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ColTitle = 0, ColStart, ColEnd, ColDuration, ColClose, ColumnCount };

    struct TRow {
        QString Caption;
        TFileOption Record;
        // Where a copied picture really starts (the key frame at or before the start, µs); -1
        // while unknown or when the row is encoded.
        int64_t KeyFrameStart = -1;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    int Count() const { return static_cast<int>(rows_.size()); }
    const TRow& Row(int row) const { return rows_.at(row); }
    TSegmentTimes Segment(int row) const;
    // Appends a row and returns its index.
    int Append(const QString& caption, const TFileOption& record);
    void Remove(int row);
    void SetSegment(int row, const TSegmentTimes& segment);
    void SetThumbnail(int row, const QImage& picture);
    // The title cell then adds "starts ... (key frame)" when it lies before the marked start.
    void SetKeyFrameStart(int row, int64_t us);

private:
    std::vector<TRow> rows_;
};
