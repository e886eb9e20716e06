#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

// One of the chooser's three group lists: owner-drawn rows of 25 pixels (the selected one in the
// chooser's orange with an arrow), selected by hovering or with the arrow keys (Enter or Right
// goes on to the tiles). A list taller than its widget scrolls by
// whole rows through ScrollBy; it has no scroll bar of its own.
class TGroupListBox : public QWidget {
    Q_OBJECT
public:
    struct TRow {
        int Order = 0;  // the group's number
        QString Name;
        QImage Icon;
    };

    TGroupListBox(const QString& objectName, const QString& accessibleName, QWidget* parent = nullptr);

    void SetRows(std::vector<TRow> rows);
    int Count() const { return static_cast<int>(rows_.size()); }
    const TRow& Row(int row) const { return rows_[row]; }
    // The row of the group with this order, or -1.
    int RowOfOrder(int order) const;

    int Selected() const { return selected_; }
    // Selects a row (-1 for none) and scrolls it into view.
    void SetSelected(int row);

    // Rows scrolled away above the top; ScrollBy keeps it within the list.
    int TopRow() const { return top_; }
    void ScrollBy(int rows);
    bool CanScrollUp() const { return top_ > 0; }
    bool CanScrollDown() const;
    // Where a row is drawn now (an empty rectangle when it is scrolled away).
    QRect RowRect(int row) const;

signals:
    // The mouse came over a row (not again while it stays on the same row).
    void RowHovered(int row);
    void RowClicked(int row);
    // Up/Down/Home/End chose a row; Enter or Right asked for the tiles.
    void RowKeyed(int row);
    void GoToTiles();
    void Scrolled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int RowAt(const QPoint& pos) const;
    int VisibleRows() const;

    std::vector<TRow> rows_;
    int selected_ = -1;
    int top_ = 0;
    int hovered_ = -1;
};
