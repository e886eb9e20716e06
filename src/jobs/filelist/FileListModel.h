#pragma once

#include <QAbstractItemModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "profiles/FileOption.h"

class TProfileState;

// The conversion list: file entries with their clip segments, and merge groups with their members,
// each row holding one TFileOption. It keeps check states and (through its own selection model,
// which a view shares) the selection and the focused row, and carries every list operation, so the
// main window, the command-line converter and the tests work on the same object. No painting here:
// the roles below give a view what it needs to draw. The current output settings come from the
// profile state it is given, which must outlive it.
//
// Only the thread that owns the object may touch it (the window thread in the program).
class TFileListModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TColumn { ColName = 0, ColDuration, ColOutputSize, ColFormat, ColumnCount };

    enum class TNodeKind { File, Segment, MergeGroup, MergeMember };

    // Extra data roles for a view.
    enum TRole {
        ThumbnailRole = Qt::UserRole + 1,  // QImage, the entry's thumbnail
        ResolutionTextRole,                // output picture size shown under the name
        NameOnOneLineRole,                 // bool: audio-only or DisableVideo, the name is centred
        IconIndexRole,                     // int: small-icon view picture (file, merge, segment, audio)
        NodeKindRole,                      // int: TNodeKind
    };

    // Initial column widths and row heights of a view (thumbnail and small-icon view).
    static constexpr int kColumnWidths[ColumnCount] = {310, 60, 70, 146};
    static constexpr int kThumbnailRowHeight = 54;
    static constexpr int kSmallIconRowHeight = 25;

    // Small-icon view pictures.
    enum TIconIndex { IconFile = 0, IconMerge = 1, IconSegment = 2, IconAudio = 3 };

    explicit TFileListModel(TProfileState& profiles, QObject* parent = nullptr);
    ~TFileListModel() override;

    // --- QAbstractItemModel ---
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::CheckStateRole on a node with a check box; Qt::EditRole on the name column renames.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // --- Settings the list needs from outside (the model does not read the program's settings) ---
    // Folder of new output names (OutputPath); blanks around it are ignored.
    void SetOutputPath(const QString& folder) { outputPath_ = folder; }
    const QString& OutputPath() const { return outputPath_; }

    // Copies the current output settings into one entry. Defaults to the profile state's
    // ApplyCurrentOptions; tests and tools may install their own.
    using TApplyOptions = std::function<void(TFileOption&)>;
    void SetApplyOptions(TApplyOptions apply);
    // The current output settings into one record (as every new entry gets them).
    void ApplyCurrent(TFileOption& entry) const;

    // --- Nodes ---
    TNodeKind NodeKind(const QModelIndex& index) const;
    bool IsTopLevel(const QModelIndex& index) const { return index.isValid() && !index.parent().isValid(); }
    // The record of a row (throws std::invalid_argument for an index of no row). After changing it
    // through the non-const form, call EntryChanged.
    TFileOption& Entry(const QModelIndex& index);
    const TFileOption& Entry(const QModelIndex& index) const;
    void EntryChanged(const QModelIndex& index);
    bool HasCheckBox(const QModelIndex& index) const;
    // Has a check box in the checked state.
    bool IsChecked(const QModelIndex& index) const;
    void SetChecked(const QModelIndex& index, bool checked);
    // Number of entries of the whole tree.
    int TotalCount() const;

    // Appends a file entry (checked) holding entry; applies the current options and gives it its
    // standard output name when applyOptions is set (adding a probed file). Returns its index.
    QModelIndex AddEntry(const TFileOption& entry, bool applyOptions = true);
    // Deletes every entry.
    void Clear();

    // --- Selection (full rows) and focus, shared with a view ---
    QItemSelectionModel* SelectionModel() const { return selection_.get(); }
    bool IsSelected(const QModelIndex& index) const;
    void Select(const QModelIndex& index, bool selected = true);
    void ClearSelection();
    // Makes index the focused row (current index) without changing the selection.
    void SetFocused(const QModelIndex& index);
    QModelIndex Focused() const;
    // The focused node if it is top-level, else its parent.
    QModelIndex FocusedTopEntry() const;
    int SelectedCount() const;

    // --- Names ---
    // Output path used by no entry but except: Base's extension replaced by Ext, then "(n)" added
    // before Ext for n = 1, 2, ... until free. Case-sensitive; only the list is consulted.
    QString ListUniqueName(const QString& base, const QString& ext,
                           const QModelIndex& except = QModelIndex()) const;
    // ListUniqueName of OutputPath + the file name of the entry's source, its FileExt, the entry.
    QString StandardOutputName(const QModelIndex& index) const;
    // Characters refused in a new output name.
    static bool IsRefusedNameChar(QChar c);
    // The in-place editor's starting text: output file name without its extension.
    QString EditName(const QModelIndex& index) const;
    // Renames the output of a node with a check box to text (file name without extension), made
    // unique. Refuses an empty text or one with a refused character (false, nothing changed).
    bool Rename(const QModelIndex& index, const QString& text);

    // --- Operations on the list ---
    // LoadCurrentFromEntry: the output settings of a node with a check box into current (the
    // profile state's CurrentOptions, and its CurrentFormat, by default); false when the node has
    // no check box.
    bool LoadCurrentFromEntry(const QModelIndex& index, TFileOption& current) const;
    bool LoadCurrentFromEntry(const QModelIndex& index) const;
    // The current options for every entry (or the selected ones); each keeps its output name, with
    // the new format's extension (made unique). Merge members are left alone.
    void ApplyToEntries(bool selectedOnly);
    // The same for entries whose FormatID is formatId, or is one of the comma-separated IDs.
    void ReapplyFormat(int formatId);
    void ReapplyFormats(const QString& idList);
    // "id," for every entry but merge members, in list order.
    QString FormatIdList() const;
    // Moves every output name (merge members excepted) into folder.
    void RetargetOutputFolder(const QString& folder);
    // Copies the selected top-level entries (segments not copied, merge members copied).
    void DuplicateSelected();
    // A merge group of the selected entries; returns it, or an invalid index when nothing could
    // be merged. folder is the output-folder field's text.
    QModelIndex MakeMergeGroup(const QString& folder);
    int MergeCounter() const { return mergeCounter_; }
    // Adjusts the merge groups that lose selected members (durations, source, empty groups).
    void RemoveFromMergeGroups();
    // RemoveFromMergeGroups when the list holds groups, then deletes every selected row.
    void RemoveSelected();
    void SetAllChecks(bool checked);
    bool AnyChecked() const;

    // --- Clip working list (the clip editor's copy of one file entry's segments) ---
    const std::vector<TFileOption>& ClipList() const { return clipList_; }
    // The file entry the clip editor works on; FillClipList sets it.
    QModelIndex ClipSource() const { return clipSource_; }
    void SetClipSource(const QModelIndex& fileEntry) { clipSource_ = fileEntry; }
    void FillClipList(const QModelIndex& fileEntry);
    void PutClip(int index, const TFileOption& record);
    void ClearClipList();
    // 1 + the largest number ending a segment title of the entry; 0 when it has none.
    int NextPartNumber(const QModelIndex& fileEntry) const;
    int NextPartNumber() const { return NextPartNumber(FocusedTopEntry()); }
    // Writes ClipList into the segments of fileEntry and unchecks the entry; with an empty
    // ClipList every segment is deleted and the entry's check stays. ClipList is cleared.
    void WriteBackClips(const QModelIndex& fileEntry);
    void WriteBackClips() { WriteBackClips(FocusedTopEntry()); }

    // --- Column texts ---
    static QString DurationText(int64_t duration);
    static QString EstimatedSizeText(const TFileOption& entry);
    // The size column's text from a better estimate than the numbers (sampled encodes); an empty
    // answer leaves the column to EstimatedSizeText. None installed: the numbers alone.
    using TSampledSize = std::function<QString(const TFileOption&)>;
    void SetSampledSize(TSampledSize sampled) { sampledSize_ = std::move(sampled); }
    // The size column's tooltip (why an entry has no size); none installed or empty: no tooltip.
    void SetSizeTip(TSampledSize tip) { sizeTip_ = std::move(tip); }
    // Every row's size column is shown again (an estimate arrived).
    void SizeColumnChanged();
    // The name column's hint: lines broken after the first blank at or beyond each 80th character.
    static QString HintText(const QString& name);

signals:
    // A new plain entry wants to be visible (duplicate).
    void ScrollToRequested(const QModelIndex& index);

private:
    struct TNode;
    using TNodeSet = QSet<const TNode*>;

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TNode* node, int column = 0) const;
    int RowOf(const TNode* node) const;
    QModelIndex AppendTop(std::unique_ptr<TNode> node);
    QModelIndex AppendChild(TNode* parent, std::unique_ptr<TNode> node);
    void RemoveNode(TNode* node);
    void RemoveRows(TNode* parent, int first, int last);
    // Removes the children of parent (the top level for none) that are in marked.
    void RemoveMarked(TNode* parent, const TNodeSet& marked);
    void RemoveFromMergeGroups(const TNodeSet& selected);
    // The selected rows, read once from the selection model.
    TNodeSet SelectedNodes() const;
    void NodeChanged(TNode* node);
    QString StandardOutputName(const TNode* node) const;
    QString UniqueName(const QString& base, const QString& ext, const TNode* except) const;
    void ForEachEntry(const std::function<void(TNode*)>& visit);
    void ReapplyWhere(const std::function<bool(const TNode*)>& test);
    // The node's output name with its FileExt (unique); the standard name when it has none.
    QString KeptOutputName(const TNode* node) const;
    bool IsSelected(const TNode* node) const;

    TProfileState& profiles_;
    std::vector<std::unique_ptr<TNode>> top_;
    std::unique_ptr<QItemSelectionModel> selection_;
    TApplyOptions apply_;
    QString outputPath_;
    int mergeCounter_ = 0;  // increased before each merge; not stored between runs
    std::vector<TFileOption> clipList_;
    QPersistentModelIndex clipSource_;
    TSampledSize sampledSize_;
    TSampledSize sizeTip_;
};
