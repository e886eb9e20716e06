/*
 * Keeps the conversion list as a two-level tree of nodes: top-level file entries and merge groups,
 * with cut segments under files and merge members under groups. Each TNode owns its children
 * through unique_ptr and stores its own row, and every insert and removal renumbers the rows
 * behind it. Options reach an entry through ApplyCurrent, and output names always pass through
 * UniqueName, which checks every other entry's name and every source. List operations take one
 * SelectedNodes snapshot before they change rows. The clip list is filled from a file's segments,
 * edited with PutClip, and then merged back by WriteBackClips.
 */
#include "jobs/filelist/FileListModel.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "common/Rounding.h"
#include "jobs/CodecMap.h"
#include "jobs/OutputNames.h"
#include "jobs/OutputPlanTracks.h"
#include "jobs/ParamBuilder.h"
#include "profiles/ProfileState.h"

namespace {

// Indexed by the column enum; the array size is ColumnCount, so a new column needs a new text
// here.
const char* const kHeaderTexts[TFileListModel::ColumnCount] = {"Name", "Duration", "Output Size", "Format"};
// Width in characters after which HintText looks for a blank to break the tooltip line.
constexpr int kHintLineLength = 80;

// size ("WxH") as a picture turned by rotation degrees shows it; other texts as they are.
QString UprightSize(const QString& size, int rotation) {
    // Turns the text only for a quarter or three-quarter turn that parses. For example,
    // "1920x1080" with rotation 90 or -90 gives "1080x1920". With rotation 0 or 180, or a text
    // such as a keep-original marker, the text comes back unchanged.
    int w = 0, h = 0;
    if (rotation % 180 == 0 || !ParseResolution(size, w, h)) return size;
    return QStringLiteral("%1x%2").arg(h).arg(w);
}

// The file-name part of a path.
QString FileNamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The folder part of a path, with its trailing delimiter.
QString FolderPart(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// Position of the extension's "." in path (within the file-name part), or -1.
qsizetype ExtensionDot(const QString& path) {
    // The dot must come after the last slash, so a dot in a folder name never counts. For example,
    // "/a.b/c" gives -1, while "/x/clip.mp4" gives the position of ".mp4".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash ? dot : -1;
}

// "/out/clip.mp4" gives "/out/clip"; a path with no extension comes back whole.
QString StripExtension(const QString& path) {
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

// The extension includes its dot: ".mp4", or an empty string when there is none.
QString ExtensionOf(const QString& path) {
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

// Folder text followed by a name; a folder typed without its trailing delimiter still names a file
// inside it rather than a sibling whose name starts with the folder's.
QString JoinFolder(const QString& folder, const QString& name) {
    // The folder is trimmed first. "/out" with "a.mp4" gives "/out/a.mp4", "/out/" gives the same,
    // and an empty folder leaves the bare name.
    const QString f = folder.trimmed();
    if (f.isEmpty() || f.endsWith(QLatin1Char('/'))) return f + name;
    return f + QLatin1Char('/') + name;
}

// The length of joined members: their sum, or unknown (-1) when one of them has no known length,
// so that the joined output is not cut short.
constexpr int64_t kUnknownDuration = -1;
// take chooses which members count. Durations are in microseconds: members of 3 s and 5 s give
// 8,000,000. One chosen member with a duration of zero or less makes the result -1. No chosen
// members gives 0.
template <typename Members, typename Take>
int64_t JoinedDuration(const Members& members, Take take) {
    int64_t sum = 0;
    for (const auto& member : members) {
        if (!take(member)) continue;
        const int64_t d = member->Option.Duration;
        if (d <= 0) return kUnknownDuration;
        sum += d;
    }
    return sum;
}

}  // namespace

// One row of the tree. Only top-level nodes have children, so the depth is never more than two.
struct TFileListModel::TNode {
    TFileOption Option;
    TNode* Parent = nullptr;
    std::vector<std::unique_ptr<TNode>> Children;
    int Row = 0;           // place among its siblings, kept current by every insert and removal
    bool IsGroup = false;  // a merge group (top level only)
    // Merge members are made without a checkbox. They cannot be checked, renamed or given their
    // own format.
    bool HasCheckBox = true;
    bool Checked = true;

    // The source's canonical path, worked out again only when the source changes.
    const QString& CanonicalSource() const {
        // The cache is refreshed when FileName no longer matches the key, or before the first use.
        // An empty file name is stored as a non-null empty text, so it is cached and never
        // canonicalised.
        if (sourceKey_ != Option.FileName || canonical_.isNull()) {
            sourceKey_ = Option.FileName;
            canonical_ = Option.FileName.isEmpty() ? QStringLiteral("") : CanonicalPath(Option.FileName);
        }
        return canonical_;
    }

    // A top node is a group or a plain file; a child is a member when its parent is a group,
    // otherwise a segment of a file.
    TNodeKind Kind() const {
        if (!Parent) return IsGroup ? TNodeKind::MergeGroup : TNodeKind::File;
        return Parent->IsGroup ? TNodeKind::MergeMember : TNodeKind::Segment;
    }

private:
    // Mutable so that the const CanonicalSource can fill the cache.
    mutable QString sourceKey_, canonical_;
};

// The selection model is owned here and watches this model, so selection calls work even with no
// view attached.
TFileListModel::TFileListModel(TProfileState& profiles, QObject* parent)
    : QAbstractItemModel(parent),
      profiles_(profiles),
      selection_(std::make_unique<QItemSelectionModel>(this)) {}

TFileListModel::~TFileListModel() = default;

// ---------------------------------------------------------------------------------------------
// Tree plumbing

TFileListModel::TNode* TFileListModel::NodeOf(const QModelIndex& index) const {
    // Indexes from another model are refused. For this model the internal pointer is always the
    // TNode the index was created for.
    if (!index.isValid() || index.model() != this) return nullptr;
    return static_cast<TNode*>(index.internalPointer());
}

int TFileListModel::RowOf(const TNode* node) const { return node->Row; }

// The row comes from the node's stored Row, so no sibling search is needed.
QModelIndex TFileListModel::IndexOf(const TNode* node, int column) const {
    if (!node) return {};
    const int row = RowOf(node);
    if (row < 0) return {};
    return createIndex(row, column, const_cast<TNode*>(node));
}

// Only top nodes can be parents. The p->Parent test refuses a child index as parent, which keeps
// the tree at two levels.
QModelIndex TFileListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(top_.size())) return {};
        return createIndex(row, column, top_[row].get());
    }
    const TNode* p = NodeOf(parent);
    if (!p || p->Parent || row >= static_cast<int>(p->Children.size())) return {};
    return createIndex(row, column, p->Children[row].get());
}

// A top node's parent is the invisible root, reported as an invalid index.
QModelIndex TFileListModel::parent(const QModelIndex& child) const {
    const TNode* node = NodeOf(child);
    if (!node || !node->Parent) return {};
    return IndexOf(node->Parent);
}

// Only column 0 of a top node has rows under it; any other column, and any child, reports 0.
int TFileListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(top_.size());
    if (parent.column() != 0) return 0;
    const TNode* p = NodeOf(parent);
    return p && !p->Parent ? static_cast<int>(p->Children.size()) : 0;
}

int TFileListModel::columnCount(const QModelIndex&) const { return ColumnCount; }

// The begin/end pair around the push lets views and the selection see the new last row. The
// returned index points at the node now held in top_.
QModelIndex TFileListModel::AppendTop(std::unique_ptr<TNode> node) {
    const int row = static_cast<int>(top_.size());
    beginInsertRows({}, row, row);
    node->Parent = nullptr;
    node->Row = row;
    top_.push_back(std::move(node));
    endInsertRows();
    return createIndex(row, 0, top_.back().get());
}

// Same as AppendTop, but it adds the node as the last child of parent and links it back to that
// parent.
QModelIndex TFileListModel::AppendChild(TNode* parent, std::unique_ptr<TNode> node) {
    const int row = static_cast<int>(parent->Children.size());
    beginInsertRows(IndexOf(parent), row, row);
    node->Parent = parent;
    node->Row = row;
    parent->Children.push_back(std::move(node));
    endInsertRows();
    return createIndex(row, 0, parent->Children.back().get());
}

// Removes one node, found in whatever sibling list holds it.
void TFileListModel::RemoveNode(TNode* node) { RemoveRows(node->Parent, node->Row, node->Row); }

// Erasing destroys the nodes and any children they hold. The loop then renumbers the remaining
// rows before endRemoveRows, so that indexes made after the signal use the correct rows.
void TFileListModel::RemoveRows(TNode* parent, int first, int last) {
    auto& siblings = parent ? parent->Children : top_;
    beginRemoveRows(parent ? IndexOf(parent) : QModelIndex(), first, last);
    siblings.erase(siblings.begin() + first, siblings.begin() + last + 1);
    for (size_t i = first; i < siblings.size(); ++i) siblings[i]->Row = static_cast<int>(i);
    endRemoveRows();
}

// For example, with rows 1, 2 and 4 of 0..4 marked, the loop removes 4 first and then the run
// 1..2. Going bottom up leaves the lower row numbers unchanged until they are reached.
void TFileListModel::RemoveMarked(TNode* parent, const TNodeSet& marked) {
    auto& siblings = parent ? parent->Children : top_;
    // Bottom up and a run of rows at a time, so views and the selection follow few, large steps.
    int row = static_cast<int>(siblings.size()) - 1;
    while (row >= 0) {
        if (!marked.contains(siblings[row].get())) {
            --row;
            continue;
        }
        const int last = row;
        while (row > 0 && marked.contains(siblings[row - 1].get())) --row;
        // row has been moved down to the first row of the marked run, so the run first..last goes
        // in one call.
        RemoveRows(parent, row, last);
        --row;
    }
}

// Refreshes every column of the node's row.
void TFileListModel::NodeChanged(TNode* node) {
    emit dataChanged(IndexOf(node, 0), IndexOf(node, ColumnCount - 1));
}

// Visits files, their segments and groups, but not merge members, which only feed their group.
// Renaming, re-applying options and retargeting therefore leave merge members alone.
void TFileListModel::ForEachEntry(const std::function<void(TNode*)>& visit) {
    for (auto& top : top_) {
        visit(top.get());
        if (top->IsGroup) continue;
        for (auto& child : top->Children) visit(child.get());
    }
}

// ---------------------------------------------------------------------------------------------
// Item data

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
    const TNode* node = NodeOf(index);
    if (!node) return {};
    const TFileOption& e = node->Option;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case ColName:
                    // The Name column shows the output file name, not the source.
                    return FileNamePart(e.OutputFileName);
                case ColDuration:
                    return DurationText(e.Duration);
                case ColOutputSize:
                    // A callback's measured size wins when it gives a text; otherwise the estimate
                    // from bit rates is shown.
                    if (sampledSize_) {
                        const QString sampled = sampledSize_(e);
                        if (!sampled.isEmpty()) return sampled;
                    }
                    return EstimatedSizeText(e);
                case ColFormat:
                    // Rows without a checkbox (merge members) show no format, because they are
                    // converted as part of their group.
                    return node->HasCheckBox ? e.FormatName : QString();
            }
            return {};
        case Qt::AccessibleTextRole: {
            // A screen reader reads the row in one breath from its first cell.
            if (index.column() != ColName) return data(index, Qt::DisplayRole);
            QStringList parts;
            for (int column = ColName; column < ColumnCount; ++column) {
                const QString text = data(index.siblingAtColumn(column), Qt::DisplayRole).toString();
                if (!text.isEmpty()) parts << text;
            }
            return parts.join(QStringLiteral(", "));
        }
        case Qt::EditRole:
            // The editor gets only the stem, so the extension survives an edit; see Rename.
            return index.column() == ColName ? QVariant(EditName(index)) : QVariant();
        case Qt::ToolTipRole:
            // The size column's tip comes from a callback; an empty tip shows no tooltip at all.
            if (index.column() == ColOutputSize && sizeTip_) {
                const QString tip = sizeTip_(e);
                return tip.isEmpty() ? QVariant() : QVariant(tip);
            }
            if (index.column() != ColName) return {};
            {
                // The name, and what the file holds besides one picture and one sound.
                const QString name = HintText(FileNamePart(e.OutputFileName));
                // The extra line appears when there is more than one audio track or any subtitle
                // track.
                const bool more = e.SourceAudioTracks > 1 || e.SourceSubtitleTracks > 0;
                return more ? name + QLatin1Char('\n') +
                                  TrackCountText(e.SourceAudioTracks, e.SourceSubtitleTracks)
                            : name;
            }
        case Qt::DecorationRole:
            return index.column() == ColName ? QVariant(e.Thumbnail) : QVariant();
        case Qt::CheckStateRole:
            // Only the Name column of a row with a checkbox reports a check state.
            if (index.column() != ColName || !node->HasCheckBox) return {};
            return node->Checked ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return index.column() == ColName ? QVariant() : QVariant(int(Qt::AlignCenter));
        // Unlike DecorationRole, this role returns the picture for any column.
        case ThumbnailRole:
            return e.Thumbnail;
        case ResolutionTextRole: {
            // The size the output will have: a device's box fitted to the source, what the
            // encoder takes; the entry's own text when the size cannot be read.
            int target = 0, norm = 0;
            // MapVideoCodec fills target and norm from the entry's codec name; a norm of 0 means
            // no norm picture size applies.
            const std::string encoder = MapVideoCodec(e.VideoCodec.toStdString(), target, norm);
            const QString size = OutputPictureSize(e, encoder, norm);
            // Conversions turn the picture upright after sizing it, so a quarter turn swaps the
            // sides; a norm's picture is what the player takes whatever the source.
            if (!size.isEmpty()) return norm == 0 ? UprightSize(size, e.SourceRotation) : size;
            // When no output size can be worked out, the kept-original marker falls back to the
            // source's own size.
            return UprightSize(e.Resolution == kKeepOriginal ? e.SourceResolution : e.Resolution,
                               e.SourceRotation);
        }
        case NameOnOneLineRole:
            // True for entries with no picture in the output: audio-only sources, or entries whose
            // video is turned off.
            return e.IsAudioOnly || e.DisableVideo;
        case NodeKindRole:
            return static_cast<int>(node->Kind());
        case IconIndexRole:
            // A segment shows the audio icon when the file it was cut from is audio-only.
            switch (node->Kind()) {
                case TNodeKind::MergeGroup:
                    return int(IconMerge);
                case TNodeKind::File:
                    return int(e.IsAudioOnly ? IconAudio : IconFile);
                case TNodeKind::MergeMember:
                    return int(IconFile);
                case TNodeKind::Segment:
                    return int(node->Parent->Option.IsAudioOnly ? IconAudio : IconSegment);
            }
            return {};
    }
    return {};
}

// Only the Name column can be edited. A check toggle goes through SetChecked, and an edit goes
// through Rename, whose refusal is passed back to the view.
bool TFileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TNode* node = NodeOf(index);
    if (!node || index.column() != ColName) return false;
    if (role == Qt::CheckStateRole) {
        if (!node->HasCheckBox) return false;
        SetChecked(index, value.toInt() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole) return Rename(index, value.toString());
    return false;
}

// Children are marked as never having children, so views draw no expander for them. Rows without a
// checkbox can be neither checked nor renamed.
Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    if (!node) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->Parent) f |= Qt::ItemNeverHasChildren;
    if (index.column() == ColName && node->HasCheckBox) f |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    return f;
}

// Only horizontal headers have texts; the Format header is centred to match its centred cells.
QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kHeaderTexts[section]);
    if (role == Qt::TextAlignmentRole && section == ColFormat) return int(Qt::AlignCenter);
    return {};
}

// ---------------------------------------------------------------------------------------------
// Nodes

void TFileListModel::SetApplyOptions(TApplyOptions apply) { apply_ = std::move(apply); }

// A callback set by SetApplyOptions replaces the profile's current options. Without one, the
// profile state fills the entry.
void TFileListModel::ApplyCurrent(TFileOption& entry) const {
    if (apply_)
        apply_(entry);
    else
        profiles_.ApplyCurrentOptions(entry);
}

// An invalid or foreign index is reported as a plain File.
TFileListModel::TNodeKind TFileListModel::NodeKind(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node ? node->Kind() : TNodeKind::File;
}

// Throws instead of returning a reference to nothing; callers must pass an index from this model.
TFileOption& TFileListModel::Entry(const QModelIndex& index) {
    TNode* node = NodeOf(index);
    if (!node) throw std::invalid_argument("no list entry at this index");
    return node->Option;
}

const TFileOption& TFileListModel::Entry(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    if (!node) throw std::invalid_argument("no list entry at this index");
    return node->Option;
}

// For callers that changed an entry through Entry() and need the views to redraw its row.
void TFileListModel::EntryChanged(const QModelIndex& index) {
    if (TNode* node = NodeOf(index)) NodeChanged(node);
}

bool TFileListModel::HasCheckBox(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node && node->HasCheckBox;
}

bool TFileListModel::IsChecked(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node && node->HasCheckBox && node->Checked;
}

// No signal is sent when the state does not change or the row has no checkbox. Only the
// check-state role is reported as changed.
void TFileListModel::SetChecked(const QModelIndex& index, bool checked) {
    TNode* node = NodeOf(index);
    if (!node || !node->HasCheckBox || node->Checked == checked) return;
    node->Checked = checked;
    const QModelIndex i = IndexOf(node);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Counts every node, merge members included. UniqueName bases its search limit on this count.
int TFileListModel::TotalCount() const {
    int count = 0;
    for (const auto& top : top_) count += 1 + static_cast<int>(top->Children.size());
    return count;
}

// IsMerge is cleared, so a copied group option does not make a plain file a merge. The node goes
// in before the renaming scan, so that UniqueName for the other entries already sees the new
// source.
QModelIndex TFileListModel::AddEntry(const TFileOption& entry, bool applyOptions) {
    auto node = std::make_unique<TNode>();
    node->Option = entry;
    node->Option.IsMerge = false;
    TNode* raw = node.get();
    const QModelIndex index = AppendTop(std::move(node));
    // An entry named before this source came in may be heading for it: it gets the next free name.
    const QString source = FileNamePart(raw->Option.FileName);
    // The file-name comparison is a cheap filter that runs before either path is canonicalised.
    ForEachEntry([&](TNode* other) {
        const QString& name = other->Option.OutputFileName;
        if (other == raw || !other->HasCheckBox || FileNamePart(name) != source ||
            CanonicalPath(name) != raw->CanonicalSource())
            return;
        other->Option.OutputFileName = UniqueName(StripExtension(name), ExtensionOf(name), other);
        NodeChanged(other);
    });
    // The standard name is made after the other entries have been renamed, so it can take into
    // account the names they just received.
    if (applyOptions) {
        ApplyCurrent(raw->Option);
        raw->Option.OutputFileName = StandardOutputName(raw);
        NodeChanged(raw);
    }
    return index;
}

// A reset drops every node; any index or node pointer held elsewhere is stale afterwards.
void TFileListModel::Clear() {
    beginResetModel();
    top_.clear();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------
// Selection and focus

bool TFileListModel::IsSelected(const TNode* node) const { return selection_->isSelected(IndexOf(node, 0)); }

// Each range is resolved against its parent's children, with rows clamped to the list size. The
// set removes duplicates, so a row selected across several columns counts once.
TFileListModel::TNodeSet TFileListModel::SelectedNodes() const {
    TNodeSet nodes;
    for (const QItemSelectionRange& range : selection_->selection()) {
        const TNode* parent = NodeOf(range.parent());
        const auto& siblings = parent ? parent->Children : top_;
        for (int row = range.top(); row <= range.bottom() && row < static_cast<int>(siblings.size()); ++row)
            nodes.insert(siblings[row].get());
    }
    return nodes;
}

bool TFileListModel::IsSelected(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node && IsSelected(node);
}

// The Rows flag selects or deselects every column of the row, starting from column 0.
void TFileListModel::Select(const QModelIndex& index, bool selected) {
    const TNode* node = NodeOf(index);
    if (!node) return;
    const auto flags =
        (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    selection_->select(IndexOf(node, 0), flags);
}

void TFileListModel::ClearSelection() { selection_->clearSelection(); }

// NoUpdate moves focus only; the selection is left as it was.
void TFileListModel::SetFocused(const QModelIndex& index) {
    selection_->setCurrentIndex(index.isValid() ? IndexOf(NodeOf(index), 0) : QModelIndex(),
                                QItemSelectionModel::NoUpdate);
}

QModelIndex TFileListModel::Focused() const {
    const QModelIndex current = selection_->currentIndex();
    return current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
}

// For a segment or merge member, the focus is reported on its top entry.
QModelIndex TFileListModel::FocusedTopEntry() const {
    const TNode* node = NodeOf(Focused());
    if (!node) return {};
    return IndexOf(node->Parent ? node->Parent : node);
}

int TFileListModel::SelectedCount() const { return static_cast<int>(SelectedNodes().size()); }

// ---------------------------------------------------------------------------------------------
// Names

QString TFileListModel::UniqueName(const QString& stem, const QString& ext, const TNode* except) const {
    // Candidates are stem + ext (number 0) and stem + "(n)" + ext; one pass marks the numbers other
    // entries hold, so naming stays linear however many entries share a name.
    // Every entry's name and every entry's source may hold a number: one up to here is free.
    const int limit = 2 * TotalCount() + 1;
    std::vector<bool> taken(static_cast<size_t>(limit) + 1, false);
    // A source of the list is never an output name, or converting would write over it.
    QSet<QString> sources;
    auto note = [&](const TNode* node) {
        if (node == except) return;
        const QString& name = node->Option.OutputFileName;
        // A name only counts when it is the stem plus something plus the extension; anything else
        // cannot clash with a candidate.
        if (name.size() < stem.size() + ext.size() || !name.startsWith(stem) || !name.endsWith(ext)) return;
        const QStringView middle = QStringView(name).mid(stem.size(), name.size() - stem.size() - ext.size());
        if (middle.isEmpty()) {
            taken[0] = true;
            return;
        }
        // Only a middle of the form "(digits)" can match a numbered candidate.
        if (middle.size() < 3 || middle.front() != QLatin1Char('(') || middle.back() != QLatin1Char(')'))
            return;
        const QStringView digits = middle.mid(1, middle.size() - 2);
        // A leading zero is skipped because candidate(1) is written "(1)", never "(01)". More than
        // nine digits is skipped so that n cannot overflow an int.
        if (digits.front() == QLatin1Char('0') || digits.size() > 9) return;
        int n = 0;
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return;
            n = n * 10 + (c.unicode() - '0');
        }
        // Numbers beyond the limit cannot be reached by the search, so there is no need to mark
        // them.
        if (n <= limit) taken[n] = true;
    };
    for (const auto& top : top_) {
        note(top.get());
        // Sources are gathered from every node, the excepted one included, so a name is never
        // given that equals its own entry's source.
        sources.insert(top->CanonicalSource());
        for (const auto& child : top->Children) {
            note(child.get());
            sources.insert(child->CanonicalSource());
        }
    }
    auto candidate = [&](int n) {
        if (n == 0) return stem + ext;
        return stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + ext;
    };
    int n = 0;
    while (taken[n] || sources.contains(CanonicalPath(candidate(n)))) ++n;
    return candidate(n);
}

// The extension of base is dropped and ext is used in its place.
QString TFileListModel::ListUniqueName(const QString& base, const QString& ext,
                                       const QModelIndex& except) const {
    return UniqueName(StripExtension(base), ext, NodeOf(except));
}

// Output folder, plus the source's file name, with the format's extension in place of its own. For
// example, "/out" with "/in/clip.mov" and ".mp4" gives "/out/clip.mp4", or "/out/clip(1).mp4" when
// that name is taken.
QString TFileListModel::StandardOutputName(const TNode* node) const {
    const QString base = JoinFolder(outputPath_, FileNamePart(node->Option.FileName));
    return UniqueName(StripExtension(base), node->Option.FileExt, node);
}

// Example: "/out/Holiday(2).mkv" changed to ".mp4" keeps the stem "/out/Holiday(2)". It gives
// "/out/Holiday(2).mp4", or "/out/Holiday(2)(1).mp4" when that name is taken.
QString TFileListModel::KeptOutputName(const TNode* node) const {
    // The user's name (a rename, a merge's title) outlives a format change: only the extension
    // follows the format.
    const QString& old = node->Option.OutputFileName;
    // With no file-name part yet (no name at all, or a bare folder), there is nothing to keep.
    if (FileNamePart(old).isEmpty()) return StandardOutputName(node);
    return UniqueName(old.left(old.size() - ExtensionOf(old).size()), node->Option.FileExt, node);
}

QString TFileListModel::StandardOutputName(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node ? StandardOutputName(node) : QString();
}

// The refused characters are the backslash, slash, colon, star, question mark, quote, angle
// brackets and bar.
bool TFileListModel::IsRefusedNameChar(QChar c) {
    // Control characters have no business in a file name either.
    return c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c);
}

QString TFileListModel::EditName(const QModelIndex& index) const {
    const TNode* node = NodeOf(index);
    return node ? StripExtension(FileNamePart(node->Option.OutputFileName)) : QString();
}

// Returns false for an empty name, a refused character or a row without a checkbox. An unchanged
// name still returns true. For example, "/out/a.mp4" renamed to "b.v2" gives "/out/b.v2.mp4".
bool TFileListModel::Rename(const QModelIndex& index, const QString& text) {
    TNode* node = NodeOf(index);
    if (!node || !node->HasCheckBox || text.isEmpty()) return false;
    for (const QChar c : text)
        if (IsRefusedNameChar(c)) return false;
    const QString& old = node->Option.OutputFileName;
    const QString ext = ExtensionOf(old);
    // The stem is given directly: a typed name with a dot must not lose its tail when the old name
    // had no extension.
    const QString renamed = UniqueName(FolderPart(old) + text, ext, node);
    // A unique name equal to the old one sends no change signal.
    if (renamed != old) {
        node->Option.OutputFileName = renamed;
        NodeChanged(node);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// List operations

bool TFileListModel::LoadCurrentFromEntry(const QModelIndex& index, TFileOption& c) const {
    // Copies only the output settings, never the source, names or clip range. The keep-original
    // flags come back as the kKeepOriginal marker and a -1 bit rate. Rows without a checkbox are
    // refused and leave c untouched.
    const TNode* node = NodeOf(index);
    if (!node || !node->HasCheckBox) return false;
    const TFileOption& e = node->Option;
    c.FormatID = e.FormatID;
    c.FileExt = e.FileExt;
    c.FormatName = e.FormatName;
    c.Resolution = e.KeepOriginalResolution ? kKeepOriginal : e.Resolution;
    c.SizeLimit = e.SizeLimit;
    c.VideoBitRate = e.KeepOriginalBitRate ? -1 : e.VideoBitRate;
    c.FrameRate = e.FrameRate;
    c.VideoCodec = e.VideoCodec;
    c.DisableVideo = e.DisableVideo;
    c.AudioCodec = e.AudioCodec;
    c.Channels = e.Channels;
    c.SampleRate = e.SampleRate;
    c.AudioBitRate = e.AudioBitRate;
    c.VideoRateMode = e.VideoRateMode;
    c.VideoQuality = e.VideoQuality;
    c.TargetSizeMB = e.TargetSizeMB;
    c.TwoPass = e.TwoPass;
    c.AudioRateMode = e.AudioRateMode;
    c.AudioQuality = e.AudioQuality;
    return true;
}

// After copying into the profile's current options, the matching format is looked up by ID so that
// CurrentFormat agrees with them.
bool TFileListModel::LoadCurrentFromEntry(const QModelIndex& index) const {
    if (!LoadCurrentFromEntry(index, profiles_.CurrentOptions)) return false;
    profiles_.FindFormat(profiles_.CurrentOptions.FormatID, profiles_.CurrentFormat);
    return true;
}

// Each entry that passes the test gets the current options, then keeps its chosen name under the
// new extension. Merge members are not visited; see ForEachEntry.
void TFileListModel::ReapplyWhere(const std::function<bool(const TNode*)>& test) {
    ForEachEntry([&](TNode* node) {
        if (!test(node)) return;
        ApplyCurrent(node->Option);
        node->Option.OutputFileName = KeptOutputName(node);
        NodeChanged(node);
    });
}

// The selection is snapshotted once, before any row changes.
void TFileListModel::ApplyToEntries(bool selectedOnly) {
    const TNodeSet selected = selectedOnly ? SelectedNodes() : TNodeSet();
    ReapplyWhere([&](const TNode* node) { return !selectedOnly || selected.contains(node); });
}

void TFileListModel::ReapplyFormat(int formatId) {
    ReapplyWhere([&](const TNode* node) { return node->Option.FormatID == formatId; });
}

void TFileListModel::ReapplyFormats(const QString& idList) {
    // Whole items only: ID 1 must not match inside "1001,".
    QSet<QString> ids;
    // Items are trimmed, so "3, 7" matches formats 3 and 7.
    for (const QString& item : idList.split(QLatin1Char(','), Qt::SkipEmptyParts)) ids.insert(item.trimmed());
    ReapplyWhere([&](const TNode* node) { return ids.contains(QString::number(node->Option.FormatID)); });
}

// Each ID is followed by a comma, in the order ForEachEntry visits, e.g. "3,3,7,". Merge members
// are left out.
QString TFileListModel::FormatIdList() const {
    QString list;
    for (const auto& top : top_) {
        list += QString::number(top->Option.FormatID) + QLatin1Char(',');
        if (top->IsGroup) continue;
        for (const auto& child : top->Children)
            list += QString::number(child->Option.FormatID) + QLatin1Char(',');
    }
    return list;
}

// Only the folder part changes. Names are not checked for uniqueness again, and merge members are
// not visited.
void TFileListModel::RetargetOutputFolder(const QString& folder) {
    ForEachEntry([&](TNode* node) {
        node->Option.OutputFileName = JoinFolder(folder, FileNamePart(node->Option.OutputFileName));
        NodeChanged(node);
    });
}

// The selected top entries are collected first, because AppendTop grows top_ while the copies are
// made. Segments are not copied. A group's members are copied without checkboxes, and each copy
// gets a standard name from its own source file.
void TFileListModel::DuplicateSelected() {
    const TNodeSet selected = SelectedNodes();
    std::vector<const TNode*> sources;
    for (const auto& top : top_)
        if (selected.contains(top.get())) sources.push_back(top.get());
    for (const TNode* source : sources) {
        auto copy = std::make_unique<TNode>();
        copy->Option = source->Option;
        copy->IsGroup = source->IsGroup;
        TNode* raw = copy.get();
        const QModelIndex index = AppendTop(std::move(copy));
        if (source->IsGroup) {
            for (const auto& member : source->Children) {
                auto m = std::make_unique<TNode>();
                m->Option = member->Option;
                m->HasCheckBox = false;
                m->Checked = false;
                AppendChild(raw, std::move(m));
            }
        }
        raw->Option.OutputFileName = StandardOutputName(raw);
        NodeChanged(raw);
        // Group copies are not scrolled to.
        if (!source->IsGroup) emit ScrollToRequested(index);
    }
}

// The members come from the selected groups' members, the selected plain files and the selected
// segments, in list order. Their options are copied before anything changes. The selected plain
// files stay in the list but are unchecked, so that they are not converted twice.
QModelIndex TFileListModel::MakeMergeGroup(const QString& folder) {
    const TNodeSet selected = SelectedNodes();
    std::vector<TNode*> taken;
    std::vector<TNode*> unchecked;
    for (const auto& top : top_) {
        if (top->IsGroup) {
            if (selected.contains(top.get()))
                for (const auto& member : top->Children) taken.push_back(member.get());
            continue;
        }
        if (selected.contains(top.get())) {
            taken.push_back(top.get());
            unchecked.push_back(top.get());
        }
        for (const auto& segment : top->Children)
            if (selected.contains(segment.get())) taken.push_back(segment.get());
    }
    // Selected merge members alone give nothing to merge; an empty group would only be a dead row.
    if (taken.empty()) return {};

    std::vector<TFileOption> records;
    records.reserve(taken.size());
    for (const TNode* node : taken) records.push_back(node->Option);
    for (TNode* node : unchecked) SetChecked(IndexOf(node), false);
    ClearSelection();

    auto group = std::make_unique<TNode>();
    group->IsGroup = true;
    group->Option.Reset(true);
    group->Option.Duration = 0;
    TNode* g = group.get();
    const QModelIndex groupIndex = AppendTop(std::move(group));
    // The counter rises on every group made, so titles keep counting even after groups are
    // removed.
    ++mergeCounter_;

    for (size_t i = 0; i < records.size(); ++i) {
        auto member = std::make_unique<TNode>();
        member->Option = records[i];
        member->HasCheckBox = false;
        member->Checked = false;
        // A member's output name is set to its source path.
        member->Option.OutputFileName = member->Option.FileName;
        // The first member gives the group its input, source picture data and thumbnail. Example:
        // counter 3, FileExt ".mp4", folder "/out" gives the title "Merge_3.mp4" and the name
        // "/out/Merge_3.mp4", or "/out/Merge_3(1).mp4" when that name is taken.
        if (i == 0) {
            TFileOption& e = g->Option;
            e.Input() = records[i].Input();
            e.SourceResolution = records[i].SourceResolution;
            e.SourceVideoBitRate = records[i].SourceVideoBitRate;
            e.Thumbnail = records[i].Thumbnail;
            ApplyCurrent(e);
            e.Title = QStringLiteral("Merge_") + QString::number(mergeCounter_) + e.FileExt;
            e.OutputFileName = UniqueName(StripExtension(JoinFolder(folder, e.Title)), e.FileExt, g);
            e.IsMerge = true;
        }
        AppendChild(g, std::move(member));
    }
    // The group's length is the sum of all members, or -1 when any member's length is unknown.
    g->Option.Duration = JoinedDuration(g->Children, [](const auto&) { return true; });
    NodeChanged(g);
    // The selection was cleared above, so the new group ends up selected and focused alone.
    Select(groupIndex);
    SetFocused(groupIndex);
    return groupIndex;
}

void TFileListModel::RemoveFromMergeGroups() { RemoveFromMergeGroups(SelectedNodes()); }

// Updates each group that is not itself picked for the loss of its picked members. Its length is
// recomputed over the rest. When its first member is picked, the group's input moves to the next
// unpicked member. Groups whose members are all picked are removed afterwards, outside the loop
// over top_. The picked member rows are not removed here.
void TFileListModel::RemoveFromMergeGroups(const TNodeSet& selected) {
    auto picked = [&](const TNode* node) { return selected.contains(node); };
    std::vector<TNode*> emptied;
    for (const auto& top : top_) {
        TNode* g = top.get();
        if (!g->IsGroup || g->Children.empty() || picked(g)) continue;
        bool anySelected = false;
        for (const auto& member : g->Children) anySelected = anySelected || picked(member.get());
        if (!anySelected) continue;
        g->Option.Duration =
            JoinedDuration(g->Children, [&](const auto& member) { return !picked(member.get()); });
        if (picked(g->Children.front().get())) {
            const TNode* next = nullptr;
            for (const auto& member : g->Children)
                if (!picked(member.get())) {
                    next = member.get();
                    break;
                }
            if (!next) {
                emptied.push_back(g);
                continue;
            }
            g->Option.Input() = next->Option.Input();
            g->Option.SourceResolution = next->Option.SourceResolution;
            g->Option.Thumbnail = next->Option.Thumbnail;
        }
        NodeChanged(g);
    }
    for (TNode* g : emptied) RemoveNode(g);
}

// Groups are updated first, while their members still exist. The children of unselected top rows
// go next, and the selected top rows (with all their children) go last.
void TFileListModel::RemoveSelected() {
    // One snapshot for the whole removal: the selection model shrinks as rows go.
    const TNodeSet selected = SelectedNodes();
    if (selected.isEmpty()) return;
    bool anyGroup = false;
    for (const auto& top : top_) anyGroup = anyGroup || top->IsGroup;
    if (anyGroup) RemoveFromMergeGroups(selected);
    for (const auto& top : top_)
        if (!selected.contains(top.get())) RemoveMarked(top.get(), selected);
    RemoveMarked(nullptr, selected);
}

// Merge members have no checkbox and are skipped.
void TFileListModel::SetAllChecks(bool checked) {
    for (const auto& top : top_) {
        if (!top->HasCheckBox) continue;
        SetChecked(IndexOf(top.get()), checked);
        for (const auto& child : top->Children)
            if (child->HasCheckBox) SetChecked(IndexOf(child.get()), checked);
    }
}

bool TFileListModel::AnyChecked() const {
    for (const auto& top : top_) {
        if (!top->HasCheckBox) continue;
        if (top->Checked) return true;
        for (const auto& child : top->Children)
            if (child->HasCheckBox && child->Checked) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Clip working list

void TFileListModel::FillClipList(const QModelIndex& fileEntry) {
    clipSource_ = fileEntry.siblingAtColumn(0);
    clipList_.clear();
    const TNode* f = NodeOf(fileEntry);
    if (!f || f->Kind() != TNodeKind::File) return;
    for (const auto& segment : f->Children) clipList_.push_back(segment->Option);
}

// An index outside the list appends the record instead of failing.
void TFileListModel::PutClip(int index, const TFileOption& record) {
    if (index >= 0 && index < static_cast<int>(clipList_.size()))
        clipList_[index] = record;
    else
        clipList_.push_back(record);
}

void TFileListModel::ClearClipList() { clipList_.clear(); }

// Reads the trailing ASCII digits of each segment title. For example, "Part 3" and "Part 12" give
// 13. Titles with no trailing digits are ignored, and no numbered segment gives 0. isDigit also
// accepts non-ASCII digits, which the unicode check excludes.
int TFileListModel::NextPartNumber(const QModelIndex& fileEntry) const {
    const TNode* f = NodeOf(fileEntry);
    if (!f || f->Kind() != TNodeKind::File) return 0;
    int largest = -1;
    for (const auto& segment : f->Children) {
        const QString& title = segment->Option.Title;
        qsizetype start = title.size();
        while (start > 0 && title[start - 1].isDigit() && title[start - 1].unicode() < 128) --start;
        bool ok = false;
        const int number = title.mid(start).toInt(&ok);
        if (ok && number > largest) largest = number;
    }
    return largest + 1;
}

// The first min(k, n) segments take their records wholesale. Extra segments are removed from the
// end backwards, so the row numbers still to be visited stay valid. New records become segments
// built from the file's input. Names start from the file's source name in the output folder.
void TFileListModel::WriteBackClips(const QModelIndex& fileEntry) {
    TNode* f = NodeOf(fileEntry);
    if (!f || f->Kind() != TNodeKind::File) {
        ClearClipList();
        return;
    }
    const int n = static_cast<int>(clipList_.size());
    const int k = static_cast<int>(f->Children.size());
    const QString sourceName = JoinFolder(outputPath_, FileNamePart(f->Option.FileName));
    auto standardName = [&](const TNode* s) {
        return UniqueName(StripExtension(sourceName), s->Option.FileExt, s);
    };

    for (int i = 0; i < std::min(k, n); ++i) {
        TNode* s = f->Children[i].get();
        s->Option = clipList_[i];
        // A record that already has an output name keeps it; only an empty one gets the standard
        // name.
        if (s->Option.OutputFileName.isEmpty()) s->Option.OutputFileName = standardName(s);
        NodeChanged(s);
    }
    for (int i = k - 1; i >= n; --i) RemoveNode(f->Children[i].get());
    for (int i = k; i < n; ++i) {
        const TFileOption& r = clipList_[i];
        auto segment = std::make_unique<TNode>();
        TFileOption& s = segment->Option;
        s.Input() = f->Option.Input();
        s.ResetOutput(true);
        s.ClipStart = r.ClipStart;
        s.Duration = r.Duration;
        s.Title = r.Title;
        s.SourceResolution = f->Option.SourceResolution;
        s.SourceRotation = f->Option.SourceRotation;
        s.SourceVideoBitRate = f->Option.SourceVideoBitRate;
        s.SourceFrameRate = f->Option.SourceFrameRate;
        // A segment of a film keeps the film's tracks and subtitles.
        s.AudioTracks = f->Option.AudioTracks;
        s.SubtitleMode = f->Option.SubtitleMode;
        s.SubtitleTrack = f->Option.SubtitleTrack;
        s.SubtitleFile = f->Option.SubtitleFile;
        s.SourceAudioTracks = f->Option.SourceAudioTracks;
        s.SourceSubtitleTracks = f->Option.SourceSubtitleTracks;
        s.Thumbnail = r.Thumbnail;
        ApplyCurrent(s);
        // Set after ApplyCurrent, so StartTime holds the clip start whatever the apply step wrote
        // there.
        s.StartTime = r.ClipStart;
        TNode* raw = segment.get();
        AppendChild(f, std::move(segment));
        raw->Option.OutputFileName = standardName(raw);
        NodeChanged(raw);
    }
    // Only the segments are converted once a file has been cut; an emptied list keeps the file as
    // the user had it.
    if (n > 0) SetChecked(IndexOf(f), false);
    ClearClipList();
}

// ---------------------------------------------------------------------------------------------
// Column texts

QString TFileListModel::DurationText(int64_t duration) {
    const int64_t s = duration > 0 ? duration / 1000000 : 0;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
}

// Example: audio 128 and video 1000 over 60 s gives (16 + 125) × 60 = 8460 K, shown as "8.3 M".
// The limits are strict, so exactly 1024 shows as "1024 K".
QString TFileListModel::EstimatedSizeText(const TFileOption& e) {
    // Unset rates (-1) and unknown lengths count as zero rather than giving a negative size.
    const int64_t seconds = e.Duration > 0 ? e.Duration / 1000000 : 0;
    const double audio = e.AudioBitRate > 0 ? e.AudioBitRate : 0;
    const double video = (!e.DisableVideo && e.VideoBitRate > 0) ? e.VideoBitRate : 0;
    int64_t k = RoundHalfEven((audio / 8 + video / 8) * static_cast<double>(seconds));
    // A target size is the size (in KiB, as the column counts).
    if (!e.DisableVideo && e.VideoRateMode == kRateByTargetSize && e.TargetSizeMB > 0)
        k = static_cast<int64_t>(e.TargetSizeMB) * 1024;
    if (k > 1048576) return QString::asprintf("%.1f G", static_cast<double>(k) / 1048576);
    if (k > 1024) return QString::asprintf("%.1f M", static_cast<double>(k) / 1024);
    return QString::asprintf("%lld K", static_cast<long long>(k));
}

// Redraws the size column of every top row and of every row beneath one, merge members included.
void TFileListModel::SizeColumnChanged() {
    const auto changed = [this](const QModelIndex& parent) {
        const int rows = rowCount(parent);
        if (rows > 0)
            emit dataChanged(index(0, ColOutputSize, parent), index(rows - 1, ColOutputSize, parent));
    };
    changed(QModelIndex());
    for (int row = 0; row < rowCount(); ++row) changed(index(row, 0));
}

// Example: in a 100-character name with blanks at positions 50 and 85, only the blank at 85
// qualifies. The break goes there, and the next threshold becomes 160. A blank that ends the name
// is never followed by a break.
QString TFileListModel::HintText(const QString& name) {
    // Breaks after the first blank at or beyond character 80, 160, ... of the name.
    QString text;
    qsizetype threshold = kHintLineLength;
    for (qsizetype i = 0; i < name.size(); ++i) {
        text += name[i];
        if (i + 1 >= threshold && name[i] == QLatin1Char(' ') && i + 1 < name.size()) {
            text += QLatin1Char('\n');
            while (threshold <= i + 1) threshold += kHintLineLength;
        }
    }
    return text;
}
