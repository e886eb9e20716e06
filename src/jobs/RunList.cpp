/*
 * Builds a TRunList from the file list model: each top-level row in order, with its direct
 * children in order, holding pointers to the model's entries and their checked states.
 */
#include "jobs/RunList.h"

#include "jobs/filelist/FileListModel.h"

TRunList RunListFrom(TFileListModel& list) {
    TRunList nodes;
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex top = list.index(row, 0);
        TRunNode node{&list.Entry(top), list.IsChecked(top), {}};
        for (int c = 0; c < list.rowCount(top); ++c) {
            const QModelIndex child = list.index(c, 0, top);
            node.Children.push_back({&list.Entry(child), list.IsChecked(child), {}});
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}
