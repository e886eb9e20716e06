#pragma once

#include <QHeaderView>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

// The segment list of the clip window (lvCutVideo): read-only rows selected whole, drawn by the
// window's own rules under a header of its own, with a close picture in the last column that
// deletes the row. It reports presses with the column they hit and keeps the hovered close cell.
class TClipListView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 130;  // title and the three time columns
    static constexpr int kCloseWidth = 25;
    static constexpr int kRowHeight = 26;

    explicit TClipListView(QWidget* parent = nullptr);

    // The row whose close cell the pointer is over, -1 for none.
    int HoverRow() const { return hoverRow_; }
    void ClearHover();
    // The column under x (viewport coordinates), by the widths of the columns.
    int ColumnAtX(int x) const;
    // The close picture: normal (0), hovered (1), on the selected row (2).
    const QPixmap& ClosePicture(int state) const { return close_[state >= 0 && state <= 2 ? state : 0]; }

signals:
    // A press on the list: the row under the pointer (-1 for none) and its x in the viewport.
    void RowPressed(int row, int x);
    // The list moved under a cell editor (scrolling or the wheel).
    void Scrolled();
    void DoubleClicked();
    // Keys on the list: Delete for the selected row, Enter or F2 to type its times.
    void DeleteKeyPressed();
    void EditKeyPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int hoverRow_ = -1;
    QPixmap close_[3];
};

// The list's header: a light band, a grey line at each section's right edge (and one closing the
// close column), the caption in black 5 pixels from the left.
class TClipHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TClipHeader(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
};

// Paints the rows: a filled row inset by a pixel, the selection in the window's orange, a small
// segment glyph and the title, the times single-line and elided, the close picture centred.
class TClipRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TClipRowDelegate(TClipListView* view) : QStyledItemDelegate(view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TClipListView* view_;
};
