/*
 * Paints the conversion list's rows from the model's roles and runs the rename editor of the name
 * column. Layout computes every rectangle of a name cell once, and paint, editorEvent's check-box
 * hit test and updateEditorGeometry all use it, so drawing, clicks and the editor's place agree.
 * Other columns are drawn as centred text over the style's background. The open editor is tracked
 * in editor_, set by createEditor and cleared by destroyEditor; eventFilter turns its keys into
 * FinishEdit calls and FocusMoveRequested.
 */
#include "app/filelist/FileListDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QValidator>
#include <algorithm>

#include "jobs/filelist/FileListModel.h"
#include "widgets/SkinPicture.h"

namespace {

// Refuses every change that would put a character into the name that a file name may not hold,
// typed or pasted alike.
class TNameValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Any refused character makes the whole change Invalid, so the line edit rejects it;
    // Intermediate is never returned, and an empty text is Acceptable.
    State validate(QString& input, int&) const override {
        for (const QChar c : input)
            if (TFileListModel::IsRefusedNameChar(c)) return Invalid;
        return Acceptable;
    }
};

// Vertical gap between the name and the picture size under it.
constexpr int kLineGap = 1;

// Indexed by the model's IconIndexRole; Icon clamps the index to these four entries.
const char* const kIconNames[] = {"ListIconFile", "ListIconMerge", "ListIconSegment", "ListIconAudio"};

// Selected rows use the palette's highlighted text colour so text stays readable on the selection.
QColor TextColour(const QStyleOptionViewItem& option) {
    return (option.state & QStyle::State_Selected) ? option.palette.color(QPalette::HighlightedText)
                                                   : option.palette.color(QPalette::Text);
}

// Zero-width rectangles and empty texts draw nothing; longer texts are elided to the rectangle's
// width and kept on one line.
void DrawText(QPainter* painter, const QRect& rect, const QString& text, int alignment,
              Qt::TextElideMode mode, const QStyleOptionViewItem& option) {
    if (rect.width() <= 0 || text.isEmpty()) return;
    painter->setPen(TextColour(option));
    painter->setFont(option.font);
    const QString shown = option.fontMetrics.elidedText(text, mode, rect.width());
    painter->drawText(rect, alignment | Qt::TextSingleLine, shown);
}

}  // namespace

TFileListDelegate::TFileListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Rows have a fixed height per view mode; sizeHint uses it whatever the row holds.
int TFileListDelegate::RowHeight() const {
    return thumbnails_ ? TFileListModel::kThumbnailRowHeight : TFileListModel::kSmallIconRowHeight;
}

// Falls back to the application style when the option has no widget.
QSize TFileListDelegate::CheckSize(const QStyleOptionViewItem& option) const {
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    return {style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget),
            style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget)};
}

TRowLayout TFileListDelegate::Layout(const QStyleOptionViewItem& option, const QModelIndex& index,
                                     int editorHeight) const {
    TRowLayout l;
    const QRect r = option.rect;
    const QSize check = CheckSize(option);
    // Only checkable rows get a Check rectangle; the null rectangle of the others is what
    // PaintName and editorEvent test.
    if (index.flags() & Qt::ItemIsUserCheckable)
        l.Check = QRect(QPoint(r.left() + kCheckLeft, r.top() + (r.height() - check.height()) / 2), check);
    // Rows without a check box keep the column free, so pictures and names line up.
    l.Cell = QRect(QPoint(r.left() + kCheckLeft + check.width() + kCheckGap, r.top()), r.bottomRight());
    // Without an editor height, a line edit's height is estimated from the font: a 14-pixel font
    // gives 22.
    const int h = editorHeight > 0 ? editorHeight : option.fontMetrics.height() + 8;
    // Text stops kTextMargin short of the cell's right edge, and the width never goes below 0; for
    // r.right() 199 and left 150 the width is 46.
    auto textRect = [&](int left, int top, int height) {
        return QRect(left, top, std::max(0, r.right() + 1 - kTextMargin - left), height);
    };
    // The editor reaches the cell's right edge and is h pixels tall.
    auto editorRect = [&](int left, int top) {
        return QRect(QPoint(left, top), QPoint(r.right(), top + h - 1));
    };
    if (thumbnails_) {
        l.Picture =
            QRect(l.Cell.left() + kThumbnailLeft, r.top() + kThumbnailTop, kThumbnailWidth, kThumbnailHeight);
        const int nameLeft = l.Picture.right() + 1 + kNameAfterThumbnail;
        // A one-line name is centred over the full row height; otherwise the row is split at its
        // middle between name and picture size.
        if (index.data(TFileListModel::NameOnOneLineRole).toBool()) {
            l.Name = textRect(nameLeft, r.top(), r.height());
            l.Editor = editorRect(l.Cell.left() + kEditorLeftOneLine, r.top() + (r.height() - h) / 2);
        } else {
            // For a row with top 0 and height 64, middle is 32: the name takes rows 0 to 30 and
            // the picture size rows 33 to 63, leaving a gap of kLineGap on each side.
            const int middle = r.top() + r.height() / 2;
            l.Name = textRect(nameLeft, r.top(), middle - kLineGap - r.top());
            l.Resolution = textRect(nameLeft, middle + kLineGap, r.bottom() + 1 - middle - kLineGap);
            // The editor's last pixel row is middle + kEditorBelowMiddle - 1; with middle 32 and h
            // 22 it spans rows 12 to 33.
            l.Editor = editorRect(l.Cell.left() + kEditorLeftTwoLines, middle + kEditorBelowMiddle - h);
        }
    } else {
        // The small icon is centred vertically at the cell's left edge.
        l.Picture = QRect(l.Cell.left(), r.top() + (r.height() - kIconSize) / 2, kIconSize, kIconSize);
        const int nameLeft = l.Picture.right() + 1 + kNameAfterIcon;
        l.Name = textRect(nameLeft, r.top(), r.height());
        l.Editor = editorRect(nameLeft, r.top() + (r.height() - h) / 2);
    }
    return l;
}

// Pixmaps are loaded lazily per icon index and pixel ratio; a load that yields a null pixmap is
// retried on the next call, and the returned reference stays valid because std::map does not move
// its elements on insert.
const QPixmap& TFileListDelegate::Icon(int iconIndex, qreal ratio) const {
    // Out-of-range indexes are clamped, so 7 draws icon 3 and -1 icon 0.
    iconIndex = std::clamp(iconIndex, 0, 3);
    QPixmap& icon = icons_[{iconIndex, ratio}];
    if (icon.isNull()) icon = LoadSkinPicture(QString::fromLatin1(kIconNames[iconIndex]), ratio);
    return icon;
}

void TFileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // initStyleOption fills in selection and state from the index; text, icon and indicator are
    // then removed so the style paints only the panel.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Background and selection only: the contents are ours.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    painter->save();
    // Clipped to the cell so no picture or text spills into neighbouring cells.
    painter->setClipRect(option.rect);
    if (index.column() == TFileListModel::ColName) {
        PaintName(painter, opt, index);
    } else {
        // Cells outside the name column show their display text centred between the margins.
        const QRect cell = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
        DrawText(painter, cell, index.data(Qt::DisplayRole).toString(), Qt::AlignCenter, Qt::ElideRight, opt);
    }
    painter->restore();
}

void TFileListDelegate::PaintName(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const TRowLayout l = Layout(option, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    if (!l.Check.isNull()) {
        QStyleOptionViewItem check(option);
        check.rect = l.Check;
        // The check box drops the row's focus and hover states; on or off comes from
        // CheckStateRole.
        check.state =
            (option.state & ~(QStyle::State_HasFocus | QStyle::State_MouseOver)) |
            (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    }

    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (thumbnails_) {
        const QImage thumbnail = index.data(TFileListModel::ThumbnailRole).value<QImage>();
        // A dark box stands in until the model has a thumbnail.
        if (thumbnail.isNull()) {
            painter->fillRect(l.Picture, QColor(0x1f, 0x29, 0x37));
        } else {
            // Drawn into its place in layout pixels, so a dense screen scales it smoothly.
            QRect target(l.Picture.topLeft(),
                         thumbnail.deviceIndependentSize().toSize().boundedTo(l.Picture.size()));
            // A thumbnail smaller than the box is drawn at its own size from the top-left corner;
            // a larger one is scaled down to the box's size in each dimension.
            painter->drawImage(target, thumbnail);
        }
    } else {
        // Icons are loaded for the painting device's pixel ratio so dense screens get sharp
        // pixmaps; 1.0 without a device.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap& icon = Icon(index.data(TFileListModel::IconIndexRole).toInt(), ratio);
        if (!icon.isNull()) painter->drawPixmap(l.Picture, icon);
    }

    const QString name = index.data(Qt::DisplayRole).toString();
    // A null Resolution means a one-line layout: small-icon view or a name the model puts on one
    // line.
    if (l.Resolution.isNull()) {
        DrawText(painter, l.Name, name, Qt::AlignLeft | Qt::AlignVCenter, Qt::ElideMiddle, option);
    } else {
        // The name sits at the bottom of the upper half and the picture size at the top of the
        // lower half, so the two lines meet at the middle.
        DrawText(painter, l.Name, name, Qt::AlignLeft | Qt::AlignBottom, Qt::ElideMiddle, option);
        DrawText(painter, l.Resolution, index.data(TFileListModel::ResolutionTextRole).toString(),
                 Qt::AlignLeft | Qt::AlignTop, Qt::ElideRight, option);
    }
}

// Width is the display text plus both margins; height ignores the text.
QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    return {option.fontMetrics.horizontalAdvance(text) + 2 * kTextMargin, RowHeight()};
}

bool TFileListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Non-checkable rows pass every event on to the view.
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Other buttons and clicks outside the box return false, so the view selects and
            // activates as usual.
            if (mouse->button() != Qt::LeftButton ||
                !Layout(option, index).Check.contains(mouse->position().toPoint()))
                return false;
            // Press and double-click on the box belong to it: they neither select nor play.
            if (event->type() != QEvent::MouseButtonRelease) return true;
            // Only the release on the box toggles it.
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Space and Select toggle the box without any position check.
            if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
            break;
        }
        default:
            return false;
    }
    // Any state other than Checked, partial included, becomes Checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // setData's result is returned, so a refused change leaves the event unhandled.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QWidget* TFileListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    // Only the name column gets the rename editor.
    if (index.column() != TFileListModel::ColName)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("edtRename"));
    editor->setAccessibleName(QStringLiteral("Output name"));
    // The validator is parented to the editor and goes with it.
    editor->setValidator(new TNameValidator(editor));
    // A QPointer, so it reads null on its own if the editor is deleted outside destroyEditor.
    editor_ = editor;
    return editor;
}

void TFileListDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // Cleared only for the editor being tracked, so destroying an older one does not forget a
    // newer one.
    if (editor == editor_) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void TFileListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return QStyledItemDelegate::setEditorData(editor, index);
    edit->setText(index.data(Qt::EditRole).toString());
    // The whole name is selected, so typing replaces it.
    edit->selectAll();
}

void TFileListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit) return QStyledItemDelegate::setModelData(editor, model, index);
    // The model makes the name unique and leaves it alone for an empty text.
    model->setData(index, edit->text(), Qt::EditRole);
}

void TFileListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    // The editor's own height hint is passed in, so its rectangle fits it exactly.
    editor->setGeometry(Layout(option, index, editor->sizeHint().height()).Editor);
}

// Does nothing without an open editor; on accept the text is committed before the editor closes,
// on cancel the model cache is reverted.
void TFileListDelegate::FinishEdit(bool accept) {
    QLineEdit* editor = editor_;
    if (!editor) return;
    if (accept) emit commitData(editor);
    emit closeEditor(editor,
                     accept ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

bool TFileListDelegate::KeepsEditOnFocusOut(QEvent* event) const {
    // Only a focus loss caused by switching windows can keep the edit open; the cast holds because
    // it is called just for FocusOut events.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) return false;
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    // The cursor is mapped into the view's coordinates; a parent that is not an item view never
    // keeps the edit.
    return view && view->rect().contains(view->mapFromGlobal(QCursor::pos()));
}

bool TFileListDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            // Tab and Backtab accept and are consumed, so focus does not move to another cell.
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                FinishEdit(true);
                return true;
            case Qt::Key_Escape:
                FinishEdit(false);
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down: {
                // The edit is committed and closed before FocusMoveRequested, so the list moves
                // its focus with no editor open.
                const int step = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Up ? -1 : 1;
                FinishEdit(true);
                emit FocusMoveRequested(step);
                return true;
            }
            default:
                break;
        }
    }
    // A window switch while the mouse rests on the list leaves the edit open; any other loss of
    // focus accepts it (the base class commits).
    if (watched == editor_ && event->type() == QEvent::FocusOut && KeepsEditOnFocusOut(event)) return true;
    // Every other event, including a focus loss that does not keep the edit, goes to the base
    // class.
    return QStyledItemDelegate::eventFilter(watched, event);
}
