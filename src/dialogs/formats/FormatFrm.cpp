/*
 * Implements the format chooser, a frameless tool window with three group lists on the left
 * (recent and user formats, format groups, device groups), format tiles on the right and a
 * Customize row below. OpenChooser fills the lists from the profile state, places the window at
 * the owner's field and preselects the current format's group. Hovering a group selects it and
 * starts tmrSelect, while clicks and keys fill the tiles at once. Picking a tile sets
 * CurrentFormat and resets CurrentOptions, closes the chooser and then calls the owner.
 * ChooseFormat, DeleteTile and OpenCustomisation act only once OpenChooser has set owner_.
 */
#include "dialogs/formats/FormatFrm.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <climits>

#include "dialogs/MessageBoxFrm.h"
#include "dialogs/formats/ChooserGeometry.h"
#include "dialogs/formats/CustiomizeFrm.h"
#include "dialogs/formats/FormatChooserOwner.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "widgets/SkinArt.h"

using namespace chooser;

namespace {

const QColor kFormatStrip(0x25, 0x63, 0xeb);
const QColor kDeviceStrip(0x0d, 0x94, 0x88);
constexpr skin::TSchemeColour kBorder{0xff94a3b8, 0xff4b5563};

// A coloured strip with a caption written upwards.
class TCaptionStrip : public QWidget {
public:
    TCaptionStrip(const QString& name, const QString& caption, const QColor& colour, QWidget* parent)
        : QWidget(parent), caption_(caption), colour_(colour) {
        setObjectName(name);
        setAccessibleName(caption);
    }

protected:
    // Translating to the bottom-left corner and rotating by -90 degrees makes the x axis run
    // upwards. The text rectangle therefore takes height() as its width, and the caption is
    // centred along the strip.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
        QFont font = painter.font();
        font.setPointSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.translate(0, height());
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, caption_);
    }

private:
    QString caption_;
    QColor colour_;
};

// Auto-repeat makes a held button click again and again, scrolling the device list one step per
// click.
QToolButton* ScrollButton(const char* name, Qt::ArrowType arrow, const QString& hint, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    button->setAutoRepeat(true);
    return button;
}

}  // namespace

TformatFrm::TformatFrm(TProfileState& profiles, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), profiles_(profiles) {
    setObjectName("formatFrm");
    setAccessibleName("Output formats");

    lstOther = new TGroupListBox("lstOther", "Recent and user-defined formats", this);
    lstFormat = new TGroupListBox("lstFormat", "Format groups", this);
    lstDevice = new TGroupListBox("lstDevice", "Device groups", this);
    lblFormat = new TCaptionStrip("lblFormat", "Format", kFormatStrip, this);
    lblDevice = new TCaptionStrip("lblDevice", "Device", kDeviceStrip, this);

    pnlCustom = new QWidget(this);
    pnlCustom->setObjectName("pnlCustom");
    btnCustom = new QPushButton("Customize", pnlCustom);
    btnCustom->setObjectName("btnCustom");
    btnCustom->setFlat(true);
    btnCustom->setCursor(Qt::PointingHandCursor);
    btnUp = ScrollButton("btnUp", Qt::UpArrow, "Scroll devices up", pnlCustom);
    btnDown = ScrollButton("btnDown", Qt::DownArrow, "Scroll devices down", pnlCustom);

    lvFormat = new TFormatTileView(this);
    // Single-shot with a 500 ms interval. Each hover restarts it, so the tiles follow a group only
    // after the pointer has rested on it that long.
    tmrSelect = new QTimer(this);
    tmrSelect->setObjectName("tmrSelect");
    tmrSelect->setSingleShot(true);
    tmrSelect->setInterval(kSelectionDelayMs);

    for (TGroupListBox* list : {lstOther, lstFormat, lstDevice}) {
        connect(list, &TGroupListBox::RowHovered, this, [this, list](int row) { GroupHovered(list, row); });
        // A click stops the pending timer and fills the tiles now, so no later timeout fills them
        // again.
        connect(list, &TGroupListBox::RowClicked, this, [this, list](int row) {
            GroupHovered(list, row);
            tmrSelect->stop();
            FillTilesForSelection();
        });
        // By keys the tiles follow at once and the keys stay on the list.
        connect(list, &TGroupListBox::RowKeyed, this, [this, list](int row) {
            GroupHovered(list, row);
            tmrSelect->stop();
            FillTilesForSelection();
            list->setFocus(Qt::OtherFocusReason);
        });
        // The tiles take the focus. When no tile is selected, the first one becomes current, so
        // the arrow keys have a starting point.
        connect(list, &TGroupListBox::GoToTiles, this, [this] {
            lvFormat->setFocus(Qt::OtherFocusReason);
            if (lvFormat->SelectedRow() < 0 && lvFormat->TileCount() > 0) lvFormat->setCurrentRow(0);
        });
    }
    connect(lstDevice, &TGroupListBox::Scrolled, this, &TformatFrm::UpdateScrollButtons);
    connect(btnUp, &QToolButton::clicked, this, [this] { lstDevice->ScrollBy(-1); });
    connect(btnDown, &QToolButton::clicked, this, [this] { lstDevice->ScrollBy(1); });
    connect(btnCustom, &QPushButton::clicked, this, &TformatFrm::OpenCustomisation);
    connect(tmrSelect, &QTimer::timeout, this, &TformatFrm::FillTilesForSelection);
    connect(lvFormat, &TFormatTileView::TileHovered, this, &TformatFrm::TileHovered);
    connect(lvFormat, &TFormatTileView::LeaveToGroups, this, [this] {
        TGroupListBox* list = ListOfType(shownType_);
        if (list) list->setFocus(Qt::OtherFocusReason);
    });
    // Tab follows the reading order: the groups from top to bottom, the tiles, then Customize.
    QWidget::setTabOrder(lstOther, lstFormat);
    QWidget::setTabOrder(lstFormat, lstDevice);
    QWidget::setTabOrder(lstDevice, lvFormat);
    QWidget::setTabOrder(lvFormat, btnCustom);
    connect(lvFormat, &TFormatTileView::TileClicked, this, [this](int row, bool onDeleteMark) {
        if (onDeleteMark)
            DeleteTile(row);
        else
            ChooseFormat();
    });
}

TformatFrm::~TformatFrm() { WatchDropDown(nullptr); }

// Format types are 0 for format groups, 1 for device groups and 2 for the recent and user list.
// Any other list pointer, null included, counts as 1. ListOfType maps any type other than 0 and 2
// to lstDevice.
int TformatFrm::TypeOfList(const TGroupListBox* list) const {
    if (list == lstFormat) return 0;
    if (list == lstOther) return 2;
    return 1;
}

TGroupListBox* TformatFrm::ListOfType(int formatType) const {
    if (formatType == 0) return lstFormat;
    if (formatType == 2) return lstOther;
    return lstDevice;
}

// Groups are sorted by FormatType into the three lists. Groups of types 0 and 1 marked IsEmpty are
// left out, type 2 groups are listed even when empty, and types outside 0..2 are ignored.
void TformatFrm::FillGroupLists() {
    std::vector<TGroupListBox::TRow> rows[3];
    for (const TGroupFormat& g : profiles_.Groups) {
        if (g.FormatType < 0 || g.FormatType > 2) continue;
        if (g.FormatType != 2 && g.IsEmpty) continue;
        rows[g.FormatType].push_back({g.order, g.Name, g.IconImage});
    }
    lstFormat->SetRows(std::move(rows[0]));
    lstDevice->SetRows(std::move(rows[1]));
    lstOther->SetRows(std::move(rows[2]));
}

// The height stacks the other list, the format list, the device list (capped at 11 rows), the
// Customize row and 2 border pixels. For example, 5 format groups and 14 device groups give 51 +
// 126 + 275 + 28 + 2 = 482, and the width is 160 + 340 + 22 = 522.
QSize TformatFrm::ChooserSize() const {
    const int height = kOtherHeight + FormatListHeight(lstFormat->Count()) +
                       DeviceListHeight(lstDevice->Count()) + kCustomHeight + 2;
    return QSize(kColumnWidth + kTileColumns * kTileSpacingX + 20 + 2, height);
}

void TformatFrm::resizeEvent(QResizeEvent* event) {
    // One pixel of border all around; the tiles take what the left column leaves.
    const int left = 1, listWidth = kColumnWidth - kStripWidth;
    int y = 1;
    lstOther->setGeometry(left, y, kColumnWidth, kOtherHeight);
    y += kOtherHeight;
    const int formatHeight = FormatListHeight(lstFormat->Count());
    lblFormat->setGeometry(left, y, kStripWidth, formatHeight);
    lstFormat->setGeometry(left + kStripWidth, y, listWidth, formatHeight);
    y += formatHeight;
    const int deviceHeight = DeviceListHeight(lstDevice->Count());
    lblDevice->setGeometry(left, y, kStripWidth, deviceHeight);
    lstDevice->setGeometry(left + kStripWidth, y, listWidth, deviceHeight);
    // With no groups, the device list is 0 pixels high and the format list 1 pixel high
    // (FormatListHeight adds a pixel), so these tests hide the strip of an empty list.
    lblDevice->setVisible(deviceHeight > 0);
    lblFormat->setVisible(formatHeight > 1);
    pnlCustom->setGeometry(left, height() - 1 - kCustomHeight, kColumnWidth, kCustomHeight);
    btnCustom->setGeometry(4, 2, 90, kCustomHeight - 4);
    btnUp->setGeometry(kColumnWidth - 52, 2, 24, kCustomHeight - 4);
    btnDown->setGeometry(kColumnWidth - 26, 2, 24, kCustomHeight - 4);
    // The tiles start right of the divider line drawn at kColumnWidth + 1. qMax keeps the width
    // from going negative in a narrow window.
    lvFormat->setGeometry(left + kColumnWidth + 1, 1, qMax(0, width() - kColumnWidth - 3), height() - 2);
    QWidget::resizeEvent(event);
}

void TformatFrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), skin::Surface);
    painter.setPen(kBorder);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The line between the groups and the tiles.
    painter.drawLine(kColumnWidth + 1, 1, kColumnWidth + 1, height() - 2);
}

// Works as a toggle: called while shown, it only closes the chooser. It does nothing when the
// owner has no field.
void TformatFrm::OpenChooser(IFormatChooserOwner& owner) {
    if (isVisible()) {
        CloseChooser();
        return;
    }
    QWidget* field = owner.FormatField();
    if (!field) return;
    owner_ = &owner;
    FillGroupLists();
    const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
    const QScreen* screen = field->screen();
    // Without a screen, the work area is just the chooser's own size at the origin.
    const QRect workArea = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), ChooserSize());
    // ChooserSize depends on the row counts, so FillGroupLists has to run before this line.
    setGeometry(Placement(fieldRect, ChooserSize(), workArea));
    WatchDropDown(owner.DropDownButton());
    show();
    raise();
    activateWindow();
    Preselect();
    UpdateScrollButtons();
    lvFormat->setFocus();
}

// Stops the hover timer so a late timeout cannot refill the tiles of a hidden chooser. It also
// hides the hint, which TileHovered shows with no timeout.
void TformatFrm::CloseChooser() {
    tmrSelect->stop();
    QToolTip::hideText();
    WatchDropDown(nullptr);
    if (isVisible()) hide();
}

// overDropDown_ starts from underMouse() because no Enter event arrives for a pointer that is
// already over the button. Passing null stops watching.
void TformatFrm::WatchDropDown(QWidget* button) {
    if (dropDown_) dropDown_->removeEventFilter(this);
    dropDown_ = button;
    overDropDown_ = button && button->underMouse();
    if (button) button->installEventFilter(this);
}

// Only tracks the pointer over the drop-down button; events are passed on and never consumed.
bool TformatFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == dropDown_) {
        if (event->type() == QEvent::Enter) overDropDown_ = true;
        if (event->type() == QEvent::Leave) overDropDown_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

void TformatFrm::changeEvent(QEvent* event) {
    // Losing the focus closes the chooser, unless the owner's drop-down button is about to
    // toggle it (its click would otherwise open it again).
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow() && !overDropDown_)
        QTimer::singleShot(0, this, [this] {
            // Checked again once pending events have run, so the chooser stays open if it got the
            // activation back or the pointer reached the drop-down button in the meantime.
            if (isVisible() && !isActiveWindow() && !overDropDown_) CloseChooser();
        });
    QWidget::changeEvent(event);
}

void TformatFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseChooser();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TformatFrm::UpdateScrollButtons() {
    btnUp->setEnabled(lstDevice->CanScrollUp());
    btnDown->setEnabled(lstDevice->CanScrollDown());
}

// Clears the selection of every other list, so only one group is selected at a time. A null list
// clears all three.
void TformatFrm::SelectGroup(TGroupListBox* list, int row) {
    for (TGroupListBox* other : {lstOther, lstFormat, lstDevice})
        if (other != list) other->SetSelected(-1);
    if (list) list->SetSelected(row);
}

// Selects the current format's group in the list of its FormatType and fills its tiles. RowOfOrder
// gives -1 when that group is not listed.
void TformatFrm::Preselect() {
    const TFormatInfo& current = profiles_.CurrentFormat;
    TGroupListBox* list = ListOfType(current.FormatType);
    int row = list->RowOfOrder(current.GroupID);
    if (row < 0) {
        // The current format's group is not listed (hidden, or the format is gone): start at the
        // first group instead.
        list = nullptr;
        // The fallback order is format groups, then device groups, then the recent and user list.
        // With all three empty, nothing is selected.
        for (TGroupListBox* candidate : {lstFormat, lstDevice, lstOther})
            if (!list && candidate->Count() > 0) list = candidate;
        row = list ? 0 : -1;
    }
    SelectGroup(list, row);
    hoveredList_ = list;
    if (list && row >= 0)
        FillTiles(list->Row(row).Order, TypeOfList(list));
    else
        FillTiles(-1, -1);
}

// Each hover restarts the timer, so moving across several groups fills the tiles only for the last
// one.
void TformatFrm::GroupHovered(TGroupListBox* list, int row) {
    SelectGroup(list, row);
    hoveredList_ = list;
    tmrSelect->start();
}

// Does nothing when the hovered list has no selected group.
void TformatFrm::FillTilesForSelection() {
    TGroupListBox* list = hoveredList_;
    if (!list || list->Selected() < 0) return;
    FillTiles(list->Row(list->Selected()).Order, TypeOfList(list));
}

// Records the shown group and type, which DeleteTile and TileHovered read, and then collects the
// tiles from one of three sources.
void TformatFrm::FillTiles(int order, int formatType) {
    shownOrder_ = order;
    shownType_ = formatType;
    const TFormatInfo& current = profiles_.CurrentFormat;
    std::vector<TFormatInfo> tiles;
    // Recent entries are ID texts. Non-numbers and IDs that FindFormat cannot resolve are dropped,
    // as are catalogue formats (IDs up to kLastCatalogueID) hidden by Skip; IDs above
    // kLastCatalogueID are kept whatever their Skip flag.
    if (order == kRecentGroupOrder) {
        for (const QString& text : profiles_.RecentFormats()) {
            bool ok = false;
            const int id = text.toInt(&ok);
            TFormatInfo f;
            if (!ok || !profiles_.FindFormat(id, f)) continue;
            if (id <= kLastCatalogueID && f.Skip) continue;
            tiles.push_back(std::move(f));
        }
    } else if (order == kUserGroupOrder) {
        for (const TFormatInfo& f : profiles_.UserFormats)
            if (f.GroupID == kUserGroupOrder) tiles.push_back(f);
    } else if (order >= 0) {
        for (const TFormatInfo& f : profiles_.Catalogue)
            if (f.GroupID == order && !f.Skip) tiles.push_back(f);
    }
    lvFormat->SetTiles(std::move(tiles), formatType == 2);
    // The current format's tile is preselected only in the recent group or in a group whose order
    // equals its GroupID; in any other group no tile is preselected.
    const bool currentsGroup = order == kRecentGroupOrder || order == current.GroupID;
    lvFormat->SetPreselected(currentsGroup ? lvFormat->RowOfID(current.ID) : -1);
    lvFormat->setFocus();
}

// Stops a pending group hover, so moving the pointer from the lists into the tiles does not swap
// the tiles under it.
void TformatFrm::TileHovered(int row) {
    tmrSelect->stop();
    // A hover that moved the group selection elsewhere is undone: the tiles' group is selected.
    for (TGroupListBox* list : {lstOther, lstFormat, lstDevice}) {
        const int shown = list == ListOfType(shownType_) ? list->RowOfOrder(shownOrder_) : -1;
        if (shown >= 0 && list->Selected() != shown) {
            SelectGroup(list, shown);
            hoveredList_ = list;
        }
    }
    if (row < 0) {
        QToolTip::hideText();
        return;
    }
    const QRect tile = lvFormat->visualRect(lvFormat->model()->index(row, 0));
    const QPoint corner = lvFormat->viewport()->mapToGlobal(tile.bottomLeft());
    // Hints stay up while the chooser is open.
    QToolTip::showText(corner, WrapHint(lvFormat->Tile(row).description), lvFormat, QRect(), INT_MAX);
}

// Picks the selected tile. With the pointer on its delete mark, the tile is deleted instead, and
// without an owner nothing happens.
void TformatFrm::ChooseFormat() {
    const int row = lvFormat->SelectedRow();
    if (row < 0 || !owner_) return;
    if (lvFormat->OverDeleteMark()) {
        DeleteTile(row);
        return;
    }
    // The profile state is updated first. owner_ is then copied and the chooser closed, so
    // FormatChosen runs with the chooser hidden.
    profiles_.CurrentFormat = lvFormat->Tile(row);
    profiles_.ResetCurrentOptions();
    IFormatChooserOwner* owner = owner_;
    CloseChooser();
    owner->FormatChosen();
}

// Tiles of the recent group are only removed from the recent list, and tiles of catalogue groups
// cannot be deleted. User formats are deleted from the user formats file.
void TformatFrm::DeleteTile(int row) {
    if (row < 0 || row >= lvFormat->TileCount() || !owner_) return;
    const int id = lvFormat->Tile(row).ID;
    QString error;
    if (shownOrder_ == kRecentGroupOrder) {
        if (!profiles_.RemoveRecentFormat(id, &error)) ShowMessageBox(mkInformation, error, this);
        FillTiles(kRecentGroupOrder, 2);
        return;
    }
    if (shownOrder_ != kUserGroupOrder) return;
    if (!DeleteFormat(id, profiles_.UserFormatsPath(), &error)) {
        ShowMessageBox(mkInformation, error, this);
        return;
    }
    // The deleted ID also leaves the recent list. wasCurrent is read before ReloadUserFormats
    // replaces the user formats.
    profiles_.RemoveRecentFormat(id);
    const bool wasCurrent = id == profiles_.CurrentFormat.ID;
    profiles_.ReloadUserFormats();
    if (!wasCurrent) {
        owner_->FormatDeleted(id);
        FillTiles(kUserGroupOrder, 2);
        return;
    }
    // The first remaining user format in the user group becomes current. When there is none, the
    // catalogue's default format takes its place and Preselect moves to its group.
    const TFormatInfo* next = nullptr;
    for (const TFormatInfo& f : profiles_.UserFormats)
        if (!next && f.GroupID == kUserGroupOrder) next = &f;
    if (next) {
        profiles_.CurrentFormat = *next;
        profiles_.ResetCurrentOptions();
        owner_->CurrentFormatReset(id);
        FillTiles(kUserGroupOrder, 2);
    } else {
        // CurrentFormat is cleared before FindFormat fills it with the default format.
        profiles_.CurrentFormat = TFormatInfo();
        profiles_.FindFormat(kDefaultFormatID, profiles_.CurrentFormat);
        profiles_.ResetCurrentOptions();
        Preselect();
        owner_->CurrentFormatReset(id);
    }
}

// The chooser closes before the modal dialog opens, with the field's window as the dialog's
// parent. Only OK makes the owner refill its lists.
void TformatFrm::OpenCustomisation() {
    if (!owner_) return;
    IFormatChooserOwner* owner = owner_;
    CloseChooser();
    TCustiomizefrm customise(profiles_, owner->UsedFormatIds(), owner->FormatField()->window());
    if (customise.exec() == QDialog::Accepted) owner->FormatsCustomized();
}
