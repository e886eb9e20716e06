// The format windows: the chooser on a device group, list customisation, the advanced settings
// on a PAL format with a validation message, and the user-format window.
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <memory>

#include "Shots.h"
#include "dialogs/MessageBoxFrm.h"
#include "dialogs/formats/AdvancedFrm.h"
#include "dialogs/formats/CustiomizeFrm.h"
#include "dialogs/formats/FormatChooserOwner.h"
#include "dialogs/formats/FormatFrm.h"
#include "dialogs/formats/FormatTileView.h"
#include "dialogs/formats/GroupListBox.h"
#include "dialogs/formats/UserformatFrm.h"
#include "jobs/filelist/FileListModel.h"
#include "profiles/FormatDatabase.h"
#include "profiles/ProfileState.h"
#include "widgets/DesktopServices.h"

namespace {

// The shipped catalogue, with the user's files in the shots' private folder.
std::unique_ptr<TProfileState> Profiles(const QString& folder) {
    // Only the user-format and defaults files move into the private folder. The other paths keep
    // the defaults of TProfileFiles.
    TProfileFiles files;
    files.UserFormats = folder + "/UserFormat.dat";
    files.Defaults = folder + "/FormatDefault.ini";
    auto state = std::make_unique<TProfileState>(files);
    QStringList errors;
    // Load errors are printed, but the state is returned and used anyway.
    if (!state->LoadProfiles(&errors)) std::fprintf(stderr, "catalogue: %s\n", qPrintable(errors.join("; ")));
    return state;
}

// This owner gives the chooser a field and a drop-down button side by side. It reports no used
// format ids and ignores every notification.
class TShotOwner : public QWidget, public IFormatChooserOwner {
public:
    TShotOwner() {
        field = new QLineEdit("MP4 (H.264)", this);
        button = new QToolButton(this);
        button->setArrowType(Qt::DownArrow);
        auto* row = new QHBoxLayout(this);
        row->addWidget(field);
        row->addWidget(button);
        resize(320, 44);
    }
    QWidget* FormatField() const override { return field; }
    QWidget* DropDownButton() const override { return button; }
    QString UsedFormatIds() const override { return QString(); }
    void FormatChosen() override {}
    void FormatDeleted(int) override {}
    void CurrentFormatReset(int) override {}

    QLineEdit* field;
    QToolButton* button;
};

// A button-less mouse move is delivered straight to the widget, so hover tracking reacts as if the
// pointer were there.
void Hover(QWidget* widget, const QPoint& pos) {
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

bool ChooserShots(TShots& shots, const QString& folder) {
    auto state = Profiles(folder);
    TShotOwner owner;
    owner.move(20, 20);
    owner.show();
    TformatFrm chooser(*state, &owner);
    chooser.OpenChooser(owner);
    Settle(50);
    shots.Save(chooser, "TformatFrm-format");
    // RowOfOrder gives −1 when no row has group order 7, and that ends the run.
    const int row = chooser.lstDevice->RowOfOrder(7);
    if (row < 0) return false;
    Hover(chooser.lstDevice, chooser.lstDevice->RowRect(row).center());
    // Hovering the device row is what switches the shown group. The wait confirms the switch
    // reached group 7.
    if (!WaitFor([&] { return chooser.ShownGroup() == 7; }, 3000)) return false;
    Hover(chooser.lvFormat->viewport(), chooser.lvFormat->IconSquare(1).center());
    Settle(50);
    shots.Save(chooser, "TformatFrm-device");
    chooser.CloseChooser();

    // The user-defined group: the hovered tile carries its delete mark.
    TFormatInfo mine = state->CurrentFormat;
    mine.GroupID = kUserGroupOrder;
    mine.FormatType = 2;
    for (const char* name : {"Phone 640x480", "Archive 1080p"}) {
        // If the current format's id is a catalogue id, the first new format gets 4001. The second
        // then gets 4002, provided 4001 is above kLastCatalogueID.
        mine.ID = mine.ID <= kLastCatalogueID ? 4001 : mine.ID + 1;
        mine.Name = name;
        // Both formats are appended to the user-format file. ReloadUserFormats then lets the
        // chooser see them.
        if (!AppendFormat(mine, state->UserFormatsPath())) return false;
    }
    state->ReloadUserFormats();
    chooser.OpenChooser(owner);
    // The row-click signal is emitted directly, as if the user-group row had been clicked.
    emit chooser.lstOther->RowClicked(chooser.lstOther->RowOfOrder(kUserGroupOrder));
    // Any tile count other than the two added formats ends the run.
    if (chooser.lvFormat->TileCount() != 2) return false;
    Hover(chooser.lvFormat->viewport(), chooser.lvFormat->IconSquare(1).center());
    Settle(50);
    shots.Save(chooser, "TformatFrm-user");
    chooser.CloseChooser();
    return true;
}

bool CustomiseShots(TShots& shots, const QString& folder) {
    auto state = Profiles(folder);
    // Every format in group 3, and format 1002, is marked skipped before the tree is built.
    for (TFormatInfo& f : state->Catalogue)
        if (f.GroupID == 3 || f.ID == 1002) f.Skip = true;
    TCustiomizefrm window(*state, QString());
    window.tvFormat->expandItem(window.tvFormat->topLevelItem(0));
    shots.Save(window, "TCustiomizefrm-tree");
    return true;
}

// The window with the message box drawn over its middle, as the user sees them.
QImage WithMessage(QWidget& window, Tmessageboxfrm& box) {
    QImage picture = window.grab().toImage();
    const QPixmap message = box.grab();
    QPainter painter(&picture);
    // The logical size is used, so on a high-DPI screen the box is placed by its on-screen size.
    // For example, a 600-wide window and a 300-wide box put the box at x = 150.
    const QSize size = message.deviceIndependentSize().toSize();
    painter.drawPixmap(
        QRect(QPoint((window.width() - size.width()) / 2, (window.height() - size.height()) / 2), size),
        message);
    return picture;
}

bool AdvancedShots(TShots& shots, const QString& folder) {
    auto state = Profiles(folder);
    // Format 1014 becomes the current format, and its options are reset before the window reads
    // them.
    if (!state->FindFormat(1014, state->CurrentFormat)) return false;  // VOB, PAL and NTSC
    state->ResetCurrentOptions();
    TFileListModel files(*state);
    TSystemDesktop desktop;  // asked for nothing here
    TAdvancedfrm window(*state, files, true, desktop);
    shots.Save(window, "TAdvancedfrm-pal");
    // A video bit rate of "0" makes OK raise the validation message.
    window.cbbVideoBitRate->setEditText("0");
    QPixmap combined;
    // The timer is queued before the click, so it fires inside the event loop of whatever modal
    // box the click opens. With no modal message box active it does nothing, and combined stays
    // null.
    QTimer::singleShot(100, [&] {
        auto* box = qobject_cast<Tmessageboxfrm*>(QApplication::activeModalWidget());
        if (!box) return;
        Settle(50);
        combined = QPixmap::fromImage(WithMessage(window, *box));
        // Clicking the box's OK closes it, so btnOK->click() below can return.
        box->btnok->click();
    });
    window.btnOK->click();
    // A null picture means the message never appeared.
    if (combined.isNull()) return false;
    QLabel picture;
    // The composed picture is shown in a label, so it can be saved like any widget.
    picture.setPixmap(combined);
    picture.resize(combined.deviceIndependentSize().toSize());
    shots.Save(picture, "TAdvancedfrm-pal-message");
    return true;
}

bool UserFormatShots(TShots& shots, const QString& folder) {
    auto state = Profiles(folder);
    TUserformatfrm window(*state);
    window.edtName->setText("MP4 for my phone");
    window.edtDesc->setText("H.264 at 640x480, 25 fps, 800 kbps");
    shots.Save(window, "TUserformatfrm-named");
    return true;
}

}  // namespace

ZORBIN_SHOTS("TformatFrm",
             [](TShots& shots, const TShotMedia& media) { return ChooserShots(shots, media.Folder); });
ZORBIN_SHOTS("TCustiomizefrm",
             [](TShots& shots, const TShotMedia& media) { return CustomiseShots(shots, media.Folder); });
ZORBIN_SHOTS("TAdvancedfrm",
             [](TShots& shots, const TShotMedia& media) { return AdvancedShots(shots, media.Folder); });
ZORBIN_SHOTS("TUserformatfrm",
             [](TShots& shots, const TShotMedia& media) { return UserFormatShots(shots, media.Folder); });
