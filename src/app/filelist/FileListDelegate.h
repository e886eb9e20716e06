#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <map>

// Where the parts of one row's name cell lie, in the view's (device-independent) coordinates.
struct TRowLayout {
    QRect Check;       // the check box; null for a node without one
    QRect Cell;        // the cell right of the check-box column, up to the column's right edge
    QRect Picture;     // the thumbnail (thumbnail view) or the small icon
    QRect Name;        // the output file name
    QRect Resolution;  // the output picture size under the name; null when the name has one line
    QRect Editor;      // where the rename editor lies
};

// Paints the conversion list from the model's roles (thumbnail view or small-icon view) and runs
// the rename editor: a line edit that refuses the characters a file name may not hold, accepted
// with Enter, Tab, Up/Down or when the focus leaves it, cancelled with Escape.
class TFileListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Left edge of the check box, and the gaps around the thumbnail.
    static constexpr int kCheckLeft = 4;
    static constexpr int kCheckGap = 4;
    static constexpr int kThumbnailLeft = 10;
    static constexpr int kThumbnailTop = 2;
    static constexpr int kNameAfterThumbnail = 15;
    static constexpr int kIconSize = 16;
    static constexpr int kNameAfterIcon = 5;
    // The editor's offset from the cell in thumbnail view (name on one line / on two lines), and
    // how far its bottom lies below the middle of a two-line row.
    static constexpr int kEditorLeftOneLine = 75;
    static constexpr int kEditorLeftTwoLines = 73;
    static constexpr int kEditorBelowMiddle = 2;
    // Space between a text and its cell's sides.
    static constexpr int kTextMargin = 4;

    explicit TFileListDelegate(QObject* parent = nullptr);

    void SetThumbnailView(bool thumbnails) { thumbnails_ = thumbnails; }
    bool IsThumbnailView() const { return thumbnails_; }

    // The layout of a name cell; editorHeight is the editor's height (its size hint when 0).
    TRowLayout Layout(const QStyleOptionViewItem& option, const QModelIndex& index,
                      int editorHeight = 0) const;

    // The open rename editor, or null.
    QLineEdit* Editor() const { return editor_; }
    // Ends the open edit, storing the text when accept is set.
    void FinishEdit(bool accept);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

signals:
    // Up (-1) or Down (+1) ended the edit: the list moves its focus.
    void FocusMoveRequested(int step);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int RowHeight() const;
    QSize CheckSize(const QStyleOptionViewItem& option) const;
    const QPixmap& Icon(int iconIndex, qreal ratio) const;
    void PaintName(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // True when the focus left the window while the mouse rests on the list: the edit stays open.
    bool KeepsEditOnFocusOut(QEvent* event) const;

    bool thumbnails_ = true;
    mutable QPointer<QLineEdit> editor_;
    mutable std::map<std::pair<int, qreal>, QPixmap> icons_;  // by icon index and pixel ratio
};
