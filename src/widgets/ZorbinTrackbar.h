#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "widgets/ColorScheme.h"
#include "widgets/PngImg.h"
#include "widgets/TrackbarGeometry.h"

enum TMoveTrackStyle { msNone, msImg, msColor };

// The skinned slider of every timeline: a track, a moving track left of the position, a
// draggable position tick and two optional segment markers joined by a line. Values are 64-bit,
// so a timeline can count microseconds. Setting a value from code fires nothing; only the user's
// mouse and key actions fire the events, and the owner reads the values afterwards. It takes the
// focus, moves with the arrows, Page Up/Down, Home and End, and reads as a slider with a value to
// screen readers.
class TZorbinTrackbar : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TZorbinTrackbar* Sender)>;
    using TMouseEvent = std::function<void(TZorbinTrackbar* Sender, Qt::MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y)>;
    using TKeyEvent = std::function<void(TZorbinTrackbar* Sender, int Key, Qt::KeyboardModifiers Shift)>;

    // Display state of an element.
    enum TElementState { esDown = 0, esUp = 1, esHot = 2, esDisabled = 3 };
    enum TDragKind { dkNone, dkTick, dkStart, dkEnd, dkTrack };

    explicit TZorbinTrackbar(QWidget* parent = nullptr);

    int64_t Min() const { return values_.Min; }
    int64_t Max() const { return values_.Max; }
    int64_t Position() const { return values_.Position; }
    int64_t StartPos() const { return values_.StartPos; }
    int64_t EndPos() const { return values_.EndPos; }
    void SetMin(int64_t value);
    void SetMax(int64_t value);
    void SetPosition(int64_t value);
    void SetStartPos(int64_t value);
    void SetEndPos(int64_t value);
    // A second mark on the segment row where the segment really begins (the key frame a copy
    // starts at); -1 shows none.
    int64_t KeyFramePos() const { return keyFramePos_; }
    void SetKeyFramePos(int64_t value);

    // Keys move the position by these (0: a hundredth and a tenth of the range).
    int64_t SingleStep() const;
    int64_t PageStep() const;
    void SetSteps(int64_t single, int64_t page);
    // How the position reads to a screen reader (the plain number when unset).
    std::function<QString(int64_t position)> ValueText;
    QString PositionText() const;
    // Moves the position as the user does (keys, screen readers): clamps, then fires OnKeyMove
    // when it changed.
    void MoveByUser(int64_t value);

    bool ShowTick() const { return showTick_; }
    void SetShowTick(bool value);
    bool ShowSegment() const { return showSegment_; }
    void SetShowSegment(bool value);
    bool ShowLine() const { return showLine_; }
    void SetShowLine(bool value);
    TMoveTrackStyle ShowMoveTrack() const { return showMoveTrack_; }
    void SetShowMoveTrack(TMoveTrackStyle value);
    // Transparent: the parent shows through (no background of its own).
    bool TransParent() const { return transParent_; }
    void SetTransParent(bool value);
    QColor BGColor() const { return bgColor_; }
    void SetBGColor(const QColor& value) { bgColor_ = value; }
    QColor LineColor() const { return lineColor_; }
    void SetLineColor(const QColor& value);
    int TrackOffset() const { return sizes_.TrackOffset; }
    void SetTrackOffset(int value);
    int TickOffset() const { return sizes_.TickOffset; }
    void SetTickOffset(int value);
    int SegmentOffset() const { return sizes_.SegmentOffset; }
    void SetSegmentOffset(int value);
    int TrackHeight() const { return trackHeight_; }
    void SetTrackHeight(int value) { trackHeight_ = value; }

    const QPixmap& Trackimg() const { return trackImg_; }
    void SetTrackimg(const QPixmap& value);
    const QPixmap& MoveTrackImg() const { return moveTrackImg_; }
    void SetMoveTrackImg(const QPixmap& value);
    // Changing these pictures keeps them (the skin is no longer reloaded for another density).
    TPngImg& Tickimg() {
        ownPictures_ = true;
        return tickImg_;
    }
    TPngImg& SegmentStart() {
        ownPictures_ = true;
        return segmentStart_;
    }
    TPngImg& SegmentEnd() {
        ownPictures_ = true;
        return segmentEnd_;
    }

    // Where the elements are now (widget coordinates).
    const trackbar::TElements& Elements() const { return elements_; }
    TElementState TickState() const { return tickState_; }
    TElementState StartState() const { return startState_; }
    TElementState EndState() const { return endState_; }
    TDragKind DragKind() const { return drag_; }

    TNotifyEvent OnChange, OnTickChange, OnStartChange, OnEndChange;
    TMouseEvent OnTickMouseDown, OnTickMouseUP, OnTickMouseMove, OnStartMouseDown, OnStartMouseUp,
        OnEndMouseDown, onEndMouseUp, OnTrackMouseDown, OnTrackMouseUp;
    TMouseEvent OnMouseDown, OnMouseMove, OnMouseUp;
    TNotifyEvent OnMouseLeave;
    TKeyEvent OnKeyDown, OnKeyUp;
    // The position was moved by a key or by a screen reader.
    TNotifyEvent OnKeyMove;

    QSize sizeHint() const override { return QSize(280, 33); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void LoadSkin();
    void Relayout();
    void Place();
    void Fire(const TMouseEvent& event, QMouseEvent* source);
    const QPixmap& StatePicture(const TPngImg& img, TElementState state) const;

    trackbar::TSizes sizes_;
    trackbar::TValues values_;
    trackbar::TElements elements_;
    bool showTick_ = true;
    bool showSegment_ = true;
    bool showLine_ = true;
    TMoveTrackStyle showMoveTrack_ = msImg;
    bool transParent_ = false;
    QColor bgColor_;
    QColor lineColor_;
    int trackHeight_ = 0;
    QPixmap trackImg_;
    QPixmap moveTrackImg_;
    TPngImg tickImg_;
    TPngImg segmentStart_;
    TPngImg segmentEnd_;
    TDragKind drag_ = dkNone;
    TElementState tickState_ = esUp;
    TElementState startState_ = esUp;
    TElementState endState_ = esUp;
    bool pressed_ = false;
    int64_t keyFramePos_ = -1;
    qreal loadedRatio_ = 0;
    TColorScheme loadedScheme_ = TColorScheme::Light;
    int64_t singleStep_ = 0;
    int64_t pageStep_ = 0;
    bool ownPictures_ =
        false;  // the owner set pictures of its own  // device pixel ratio the skin was loaded for
};
