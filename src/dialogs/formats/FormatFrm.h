#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class QTimer;
class QToolButton;
class IFormatChooserOwner;
class TFormatTileView;
class TGroupListBox;
class TProfileState;

// The format chooser: a borderless pop-up under a format field with the catalogue's groups on
// the left (hovering a group for 500 ms shows its formats) and the formats as tiles on the
// right. A click on a tile makes it the current format and lets the owner apply it; the tiles
// of the recent and user-defined groups carry delete marks. One instance serves one owner
// window and is reused; it closes when a format is chosen, on "Customize", on a second click
// of the owner's drop-down button, on Escape, and when another window takes the focus.
class TformatFrm : public QWidget {
    Q_OBJECT
public:
    explicit TformatFrm(TProfileState& profiles, QWidget* parent = nullptr);
    ~TformatFrm() override;

    // Closes the chooser when it is open; otherwise fills, places and shows it under the
    // owner's format field and gives it the focus. The owner must outlive the open chooser.
    void OpenChooser(IFormatChooserOwner& owner);
    void CloseChooser();
    bool IsOpen() const { return isVisible(); }

    // The click on the selected tile: it becomes the current format, the owner applies it.
    void ChooseFormat();
    // The click on a tile's delete mark (recent or user-defined group).
    void DeleteTile(int row);

    // The group whose tiles are shown (its order) and the list it is in (its FormatType).
    int ShownGroup() const { return shownOrder_; }
    int ShownType() const { return shownType_; }

    TGroupListBox* lstOther = nullptr;
    TGroupListBox* lstFormat = nullptr;
    TGroupListBox* lstDevice = nullptr;
    QWidget* lblFormat = nullptr;  // vertical caption strips
    QWidget* lblDevice = nullptr;
    QWidget* pnlCustom = nullptr;
    QPushButton* btnCustom = nullptr;
    QToolButton* btnUp = nullptr;
    QToolButton* btnDown = nullptr;
    TFormatTileView* lvFormat = nullptr;
    QTimer* tmrSelect = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TGroupListBox* ListOfType(int formatType) const;
    int TypeOfList(const TGroupListBox* list) const;
    void FillGroupLists();
    QSize ChooserSize() const;
    void Preselect();
    // Selects a group row in one list and clears the other two.
    void SelectGroup(TGroupListBox* list, int row);
    void GroupHovered(TGroupListBox* list, int row);
    void FillTilesForSelection();
    void FillTiles(int order, int formatType);
    void TileHovered(int row);
    void OpenCustomisation();
    void UpdateScrollButtons();
    void WatchDropDown(QWidget* button);

    TProfileState& profiles_;
    IFormatChooserOwner* owner_ = nullptr;
    QPointer<QWidget> dropDown_;
    TGroupListBox* hoveredList_ = nullptr;  // the list a hover selected a row in
    int shownOrder_ = -1;
    int shownType_ = -1;
    bool overDropDown_ = false;
};
