/*
 * Fills a check tree from the profile state's groups and catalogue and, on OK, writes the checks
 * back into the catalogue's Skip flags. Each format node stores its catalogue index, so Confirm
 * maps nodes back to records by position; the catalogue must keep its order while the dialog is
 * open. The two bulk buttons record which one ran last, and that decides whether Confirm tells the
 * user that protected formats stayed shown.
 */
#include "dialogs/formats/CustiomizeFrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/MessageBoxFrm.h"
#include "profiles/ProfileState.h"

namespace {

// Item data role that holds a node's index into profiles_.Catalogue.
constexpr int kCatalogueIndexRole = Qt::UserRole + 1;

}  // namespace

TCustiomizefrm::TCustiomizefrm(TProfileState& profiles, const QString& usedFormatIds, QWidget* parent)
    : TSkinDialog(Caption, DialogCorner, parent), profiles_(profiles), usedFormatIds_(usedFormatIds) {
    setObjectName("Custiomizefrm");
    setModal(true);

    tvFormat = new QTreeWidget(Client());
    tvFormat->setObjectName("tvFormat");
    tvFormat->setAccessibleName("Formats shown in the chooser");
    tvFormat->setHeaderHidden(true);
    tvFormat->setIconSize(QSize(20, 20));
    tvFormat->setUniformRowHeights(true);

    btnCheckall = new QPushButton("Check All", Client());
    btnCheckall->setObjectName("btnCheckall");
    btnUnCheckAll = new QPushButton("Uncheck all", Client());
    btnUnCheckAll->setObjectName("btnUnCheckAll");
    btnOK = new QPushButton("OK", Client());
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", Client());
    btnCancel->setObjectName("btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnCheckall);
    buttons->addWidget(btnUnCheckAll);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* body = new QVBoxLayout(Client());
    body->setContentsMargins(12, 10, 12, 12);
    body->addWidget(tvFormat, 1);
    body->addLayout(buttons);
    resize(400, 500);

    connect(btnCheckall, &QPushButton::clicked, this, [this] {
        CheckEverything(true);
        lastBulk_ = TBulk::CheckAll;
    });
    connect(btnUnCheckAll, &QPushButton::clicked, this, [this] {
        CheckEverything(false);
        lastBulk_ = TBulk::UncheckAll;
    });
    connect(btnOK, &QPushButton::clicked, this, &TCustiomizefrm::Confirm);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    BuildTree();
}

void TCustiomizefrm::BuildTree() {
    tvFormat->clear();
    for (const TGroupFormat& group : profiles_.Groups) {
        // Only format groups (type 0) and device groups (type 1) are offered; groups of any other
        // type are left out.
        if (group.FormatType != 0 && group.FormatType != 1) continue;
        auto* root = new QTreeWidgetItem(tvFormat, QStringList{group.Name});
        // Auto-tristate derives the group's mark from its children: all checked, none checked, or
        // partly checked. A group with no formats keeps the Checked state set below.
        root->setFlags(root->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        if (!group.IconImage.isNull()) root->setIcon(0, QPixmap::fromImage(group.IconImage));
        root->setCheckState(0, Qt::Checked);
        // A format joins a group when its GroupID equals the group's order.
        for (size_t i = 0; i < profiles_.Catalogue.size(); ++i) {
            const TFormatInfo& f = profiles_.Catalogue[i];
            if (f.GroupID != group.order) continue;
            auto* node = new QTreeWidgetItem(root, QStringList{f.Name});
            node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
            node->setData(0, kCatalogueIndexRole, static_cast<int>(i));
            node->setCheckState(0, f.Skip ? Qt::Unchecked : Qt::Checked);
        }
    }
}

void TCustiomizefrm::CheckEverything(bool checked) {
    const Qt::CheckState state = checked ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < tvFormat->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvFormat->topLevelItem(i);
        // Children are set first. Setting the root as well covers groups that have no children.
        for (int j = 0; j < root->childCount(); ++j) root->child(j)->setCheckState(0, state);
        root->setCheckState(0, state);
    }
}

void TCustiomizefrm::Confirm() {
    // These formats are always kept shown: the default format, the current one, and every ID in
    // the comma list. For example, "12,34," adds 12 and 34.
    QSet<int> kept{kDefaultFormatID, profiles_.CurrentFormat.ID};
    for (const QString& id : usedFormatIds_.split(',', Qt::SkipEmptyParts)) kept.insert(id.trimmed().toInt());
    bool keptOne = false;
    for (int i = 0; i < tvFormat->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvFormat->topLevelItem(i);
        for (int j = 0; j < root->childCount(); ++j) {
            QTreeWidgetItem* node = root->child(j);
            TFormatInfo& f = profiles_.Catalogue[node->data(0, kCatalogueIndexRole).toInt()];
            // A protected format is shown whatever its check. keptOne records that at least one
            // catalogue node was protected, whether it was checked or not.
            if (kept.contains(f.ID)) {
                f.Skip = false;
                keptOne = true;
            } else {
                f.Skip = node->checkState(0) != Qt::Checked;
            }
        }
    }
    // Both ways: a group shown again after "Check All" is no longer empty.
    profiles_.MarkEmptyGroups();
    // The notice appears only when the last bulk action was Uncheck All and at least one protected
    // format is among the tree's nodes.
    if (keptOne && lastBulk_ == TBulk::UncheckAll) ShowMessageBox(mkInformation, ProtectedMessage, this);
    accept();
}
