#include "dialogs/progress/OutputRowDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "jobs/ConversionRun.h"

namespace {

const QColor OddRow(0xED, 0xED, 0xED);
const QColor EvenRow(0xE6, 0xE6, 0xE6);
const QColor SelectedRow(0xBE, 0xBE, 0xBE);
const QColor TextColor(0x20, 0x20, 0x20);
const QColor FailedText(0xC0, 0x28, 0x28);
const QColor FinishedText(0x1E, 0x7B, 0x34);
const QColor BarFrame(0x8C, 0x9C, 0xB0);
const QColor BarTrack(0xFA, 0xFA, 0xFA);
const QColor BarTop(0x5B, 0xA8, 0xE8);
const QColor BarBottom(0x2B, 0x74, 0xC4);

}  // namespace

QString TOutputRowDelegate::StateWord(const QString& state) {
    if (state == kStateFinished) return QStringLiteral("Finished");
    return BarPercent(state) >= 0 ? QString() : state;
}

int TOutputRowDelegate::BarPercent(const QString& state) {
    if (state == kStateFinished || !state.endsWith('%')) return -1;
    bool ok = false;
    const int n = state.chopped(1).toInt(&ok);
    return ok && n >= 0 && n < 100 ? n : -1;
}

QSize TOutputRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(size.height(), BarHeight + 6));
    return size;
}

void TOutputRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? SelectedRow : (index.row() % 2 ? OddRow : EvenRow));

    const QString text = index.data(Qt::DisplayRole).toString();
    QRect cell = option.rect.adjusted(4, 0, -4, 0);
    painter->setFont(option.font);
    if (index.column() != StateColumn) {
        const Qt::Alignment align =
            Qt::AlignVCenter | (index.column() == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
        painter->setPen(TextColor);
        painter->drawText(cell, static_cast<int>(align),
                          option.fontMetrics.elidedText(text, Qt::ElideMiddle, cell.width()));
        painter->restore();
        return;
    }
    const int percent = BarPercent(text);
    if (percent < 0) {
        const QString word = StateWord(text);
        painter->setPen(text == kStateFailed     ? FailedText
                        : text == kStateFinished ? FinishedText
                                                 : TextColor);
        if (text != kStateReady) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
        }
        painter->drawText(cell, Qt::AlignCenter, word);
        painter->restore();
        return;
    }
    // The bar: 16 px high, centred, 1 px in from either side.
    const QRectF bar(option.rect.left() + 1.5, option.rect.center().y() - BarHeight / 2 + 0.5,
                     option.rect.width() - 3.0, BarHeight - 1.0);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(bar, 3, 3);
    painter->fillPath(track, BarTrack);
    if (percent > 0) {
        QRectF done = bar;
        done.setWidth(bar.width() * percent / 100.0);
        QLinearGradient fill(done.topLeft(), done.bottomLeft());
        fill.setColorAt(0, BarTop);
        fill.setColorAt(1, BarBottom);
        QPainterPath part;
        part.addRoundedRect(done, 3, 3);
        painter->fillPath(part.intersected(track), fill);
    }
    painter->setPen(BarFrame);
    painter->drawPath(track);
    painter->setPen(percent >= 50 ? Qt::white : TextColor);
    painter->drawText(bar, Qt::AlignCenter, text);
    painter->restore();
}
