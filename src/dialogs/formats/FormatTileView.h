#pragma once

#include <QListWidget>
#include <vector>

#include "profiles/FormatInfo.h"

// The chooser's tiles (lvFormat): one 80 x 80 icon tile per format, its name under it, a frame
// under the selected tile and, when the tiles can be deleted, a delete mark at its top-right
// corner. The hovered tile is selected; when the mouse leaves, the preselected one is again.
// The arrow keys move the selection between tiles (Left from the first column goes back to the
// groups); Enter chooses the selected tile.
class TFormatTileView : public QListWidget {
    Q_OBJECT
public:
    explicit TFormatTileView(QWidget* parent = nullptr);

    // Replaces the tiles; deletable tiles show the delete mark on the selected one.
    void SetTiles(std::vector<TFormatInfo> tiles, bool deletable);
    int TileCount() const { return static_cast<int>(tiles_.size()); }
    const TFormatInfo& Tile(int row) const { return tiles_[row]; }
    bool Deletable() const { return deletable_; }
    // The row of the format with this ID, or -1.
    int RowOfID(int id) const;

    // The tile selected while the mouse is elsewhere (-1 none); selects it and scrolls to it.
    void SetPreselected(int row);
    int Preselected() const { return preselected_; }
    int SelectedRow() const;
    int HotRow() const { return hot_; }

    // Where a tile's icon square and its delete mark lie, in viewport coordinates.
    QRect IconSquare(int row) const;
    QRect DeleteMark(int row) const;
    bool OverDeleteMark() const { return overDeleteMark_; }

signals:
    // The mouse came over a tile (row) or left the tiles (-1).
    void TileHovered(int row);
    // A left click on a tile (or Enter); onDeleteMark when it hit the selected tile's delete mark.
    void TileClicked(int row, bool onDeleteMark);
    // Left on a tile of the first column: the keys go back to the group lists.
    void LeaveToGroups();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TFormatTileDelegate;
    // The tile under the mouse (-1 none) becomes hot and selected.
    void Hover(int row);

    std::vector<TFormatInfo> tiles_;
    bool deletable_ = false;
    int preselected_ = -1;
    int hot_ = -1;
    bool overDeleteMark_ = false;
};
