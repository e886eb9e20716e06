#pragma once

#include <QStringList>
#include <QWidget>

#include "widgets/SkinArt.h"

// The name column's hint: the output file name, on light yellow, broken into the lines the model's
// hint text holds. It never takes the focus or the mouse.
class TFileListHint : public QWidget {
    Q_OBJECT
public:
    static constexpr skin::TSchemeColour Background{0xffffffe1, 0xff2a303c};
    static constexpr int kSideMargin = 3;
    static constexpr int kTopMargin = 4;

    explicit TFileListHint(QWidget* parent = nullptr);

    // Shows text near the mouse at globalPos, kept on the screen.
    void ShowText(const QString& text, const QPoint& globalPos);
    QString Text() const { return lines_.join(QLatin1Char('\n')); }

    // As wide as the widest line plus both side margins, as high as the lines plus both top and
    // bottom margins.
    static QSize SizeFor(const QStringList& lines, const QFontMetrics& metrics);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
};
