/*
 * Paints the rows of the task list: selected or alternating backgrounds, elided text in the plain
 * columns, and in the state column either a coloured state word or a rounded progress bar with its
 * number. BarPercent decides between the word and the bar from the state text, and StateWord gives
 * the word. sizeHint keeps each row tall enough for the bar.
 */
#include "dialogs/progress/OutputRowDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "jobs/ConversionRun.h"
#include "widgets/SkinArt.h"

namespace {

constexpr skin::TSchemeColour OddRow{0xffededed, 0xff232833};
constexpr skin::TSchemeColour EvenRow{0xffe6e6e6, 0xff1d222b};
constexpr skin::TSchemeColour SelectedRow{0xffbebebe, 0xff34405a};
constexpr skin::TSchemeColour TextColor{0xff202020, 0xffe5e7eb};
constexpr skin::TSchemeColour FailedText{0xffc02828, 0xfff87171};
constexpr skin::TSchemeColour FinishedText{0xff1e7b34, 0xff4ade80};
constexpr skin::TSchemeColour BarFrame{0xff8c9cb0, 0xff5b6678};
constexpr skin::TSchemeColour BarTrack{0xfffafafa, 0xff2a303c};
const QColor BarTop(0x5B, 0xA8, 0xE8);
const QColor BarBottom(0x2B, 0x74, 0xC4);

}  // namespace

QString TOutputRowDelegate::StateWord(const QString& state) {
    if (state == kStateFinished) return QStringLiteral("Finished");
    // A percent state shows no word, because the bar carries the number; other states show as they
    // are.
    return BarPercent(state) >= 0 ? QString() : state;
}

int TOutputRowDelegate::BarPercent(const QString& state) {
    // Only 0 to 99 make a bar: "45%" gives 45, while "100%", "-5%", "x%" and the finished state
    // all give -1.
    if (state == kStateFinished || !state.endsWith('%')) return -1;
    bool ok = false;
    const int n = state.chopped(1).toInt(&ok);
    return ok && n >= 0 && n < 100 ? n : -1;
}

QSize TOutputRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Each row is at least 6 px taller than the bar, whatever the font asks for.
    size.setHeight(std::max(size.height(), BarHeight + 6));
    return size;
}

void TOutputRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    // Row 0 takes EvenRow, row 1 OddRow and so on; selection overrides both.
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
        // Every state word except the ready state is drawn bold.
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
    painter->fillPath(track, BarTrack.Colour());
    if (percent > 0) {
        QRectF done = bar;
        // The fill grows from the left with the percent: on a 200 px bar, 45% fills 90 px.
        done.setWidth(bar.width() * percent / 100.0);
        QLinearGradient fill(done.topLeft(), done.bottomLeft());
        fill.setColorAt(0, BarTop);
        fill.setColorAt(1, BarBottom);
        QPainterPath part;
        part.addRoundedRect(done, 3, 3);
        // Clipping the fill to the track keeps a narrow fill inside the track's rounded corners.
        painter->fillPath(part.intersected(track), fill);
    }
    painter->setPen(BarFrame);
    painter->drawPath(track);
    // From 50% on, the number is drawn white; below that it uses the normal text colour.
    painter->setPen(percent >= 50 ? QColor(Qt::white) : TextColor);
    painter->drawText(bar, Qt::AlignCenter, text);
    painter->restore();
}
