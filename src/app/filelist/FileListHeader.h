#pragma once

#include <QHeaderView>
#include <QPixmap>

#include "widgets/SkinArt.h"

class QCheckBox;

// The list's header: a stretched background picture, a light grey separator at the right edge of
// every column but the last, and the check-all box "chkall" in the corner of the name column,
// whose text starts after it.
class TFileListHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr int kNameMargin = 30;
    static constexpr int kTextMargin = 6;
    static constexpr skin::TSchemeColour SeparatorColour{0xffc0c0c0, 0xff404756};

    // checkLeft: where the rows' check boxes start, so the box sits above them.
    explicit TFileListHeader(int checkLeft, QWidget* parent = nullptr);

    // Checked at start; a click sets every check box of the list to the state it then shows.
    QCheckBox* chkall = nullptr;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceCheckAll();
    const QPixmap& Background(qreal ratio);

    int checkLeft_;
    QPixmap background_;
    TColorScheme backgroundScheme_ = TColorScheme::Light;  // of background_
};
