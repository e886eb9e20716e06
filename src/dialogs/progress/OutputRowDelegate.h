#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the progress window's output list: alternating grey rows, and in the state
// column "Ready" and "Failed" as words, "100%" as "Finished" and "<n>%" as a bar of n percent.
class TOutputRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int StateColumn = 2;
    static constexpr int BarHeight = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    // What the state column shows for a state text: a word, or the bar's percentage (-1: none).
    static QString StateWord(const QString& state);
    static int BarPercent(const QString& state);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
