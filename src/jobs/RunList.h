#pragma once

#include <vector>

#include "profiles/FileOption.h"

class TFileListModel;

// What a conversion run walks: the list's top-level rows in order, each with its children in
// order. The entries are borrowed from the list, which outlives the run's set-up; the builder
// may write into them (the automatic crop rectangle).
struct TRunNode {
    TFileOption* Entry = nullptr;
    bool Checked = false;  // has a check box in the checked state (merge members have none)
    std::vector<TRunNode> Children;
};

using TRunList = std::vector<TRunNode>;

// The walk of the file list as it stands; valid while no row is added or removed.
TRunList RunListFrom(TFileListModel& list);
