/*
 * Draws and drives the skinned timeline slider. LoadSkin fetches the pictures and Relayout copies
 * their logical sizes into sizes_. Place hands sizes_ and values_ to trackbar::PlaceElements and
 * caches elements_, which painting, hit testing and dragging all read. Setters change values_ and
 * place without firing anything, while mouse and key handlers move values through the same setters
 * and then call the owner's callbacks. A screen reader reaches the bar through an accessible
 * interface that is registered once per process.
 */
#include "widgets/ZorbinTrackbar.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <limits>
#include <optional>

#include "widgets/SkinArt.h"
#include "widgets/SkinPicture.h"

namespace {

// A picture's size in layout pixels is its pixel size divided by its device pixel ratio, so a
// 22x22 picture at ratio 2 takes 11x11.
QSize LogicalSize(const QPixmap& picture) { return picture.deviceIndependentSize().toSize(); }

// The mark of where a copied segment really begins: apart from the markers, in the warning tone.
const QColor kKeyFrameMarkColor(255, 160, 0);

// The bar as a screen reader sees it: a slider whose value is the position.
class TTrackbarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TTrackbarAccessible(TZorbinTrackbar* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}
    TZorbinTrackbar* Bar() const { return static_cast<TZorbinTrackbar*>(widget()); }

    // Screen readers ask for the value interface here; without this branch they would see a slider
    // with no value.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Bar()->PositionText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return QVariant::fromValue<qlonglong>(Bar()->Position()); }
    // A value set by a screen reader goes through MoveByUser, so it is clamped and fires OnKeyMove
    // like a key; on a disabled bar it is ignored.
    void setCurrentValue(const QVariant& value) override {
        if (Bar()->isEnabled()) Bar()->MoveByUser(value.toLongLong());
    }
    QVariant maximumValue() const override { return QVariant::fromValue<qlonglong>(Bar()->Max()); }
    QVariant minimumValue() const override { return QVariant::fromValue<qlonglong>(Bar()->Min()); }
    QVariant minimumStepSize() const override { return QVariant::fromValue<qlonglong>(Bar()->SingleStep()); }
};

// Builds the interface only for objects of class TZorbinTrackbar and returns null for every other
// object, leaving those to Qt's other factories.
QAccessibleInterface* TrackbarAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TZorbinTrackbar") && object && object->isWidgetType())
        return new TTrackbarAccessible(static_cast<TZorbinTrackbar*>(object));
    return nullptr;
}

}  // namespace

TZorbinTrackbar::TZorbinTrackbar(QWidget* parent) : QWidget(parent) {
    // Qt keeps the factories for the whole process; one registration serves every bar.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(TrackbarAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    setObjectName("TrckVideo");
    setAccessibleName("Timeline");
    setAutoFillBackground(false);
    // With no system background and no autofill, paintEvent alone decides the background: its own
    // colour, or the parent showing through when transparent.
    setAttribute(Qt::WA_NoSystemBackground);
    // Tracking delivers moves with no button held, which is how the hot states get set.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    bgColor_ = palette().color(QPalette::Button);
    lineColor_ = skin::Accent;
    // Whenever these sets report a change, the bar lays out again, because their Up pictures give
    // the tick and marker sizes.
    tickImg_.OnChange = [this] { Relayout(); };
    segmentStart_.OnChange = [this] { Relayout(); };
    segmentEnd_.OnChange = [this] { Relayout(); };
    LoadSkin();
    resize(280, 33);
}

void TZorbinTrackbar::LoadSkin() {
    const qreal ratio = devicePixelRatioF();
    // The ratio and scheme are remembered so paintEvent can tell when the skin must be loaded
    // again.
    loadedRatio_ = ratio;
    loadedScheme_ = CurrentColorScheme();
    trackImg_ = LoadSkinPicture("Track", ratio);
    moveTrackImg_ = LoadSkinPicture("MoveTrack", ratio);
    // Each set gets four state pictures named by prefix and state, such as TickUp or TickHot. They
    // are loaded into a fresh TPngImg and then copied in with Assign.
    struct Set {
        TPngImg& Img;
        const char* Prefix;
    } sets[] = {{tickImg_, "Tick"}, {segmentStart_, "SegmentStart"}, {segmentEnd_, "SegmentEnd"}};
    for (Set& set : sets) {
        const QString prefix = QString::fromLatin1(set.Prefix);
        TPngImg loaded;
        loaded.SetPicture(TPngImg::Up, LoadSkinPicture(prefix + "Up", ratio));
        loaded.SetPicture(TPngImg::Down, LoadSkinPicture(prefix + "Down", ratio));
        loaded.SetPicture(TPngImg::Hot, LoadSkinPicture(prefix + "Hot", ratio));
        loaded.SetPicture(TPngImg::Disabled, LoadSkinPicture(prefix + "Disabled", ratio));
        set.Img.Assign(loaded);
    }
    Relayout();
}

void TZorbinTrackbar::Relayout() {
    // Relayout refreshes everything taken from the widget itself: width, segment flag and picture
    // sizes. Place alone is enough when only values or offsets change.
    sizes_.Width = width();
    sizes_.ShowSegment = showSegment_;
    // A size is taken only from a picture that is there; otherwise the last one stays.
    if (!trackImg_.isNull()) sizes_.Track = LogicalSize(trackImg_);
    if (!tickImg_.Picture(TPngImg::Up).isNull()) sizes_.Tick = LogicalSize(tickImg_.Picture(TPngImg::Up));
    if (!segmentStart_.Picture(TPngImg::Up).isNull())
        sizes_.Start = LogicalSize(segmentStart_.Picture(TPngImg::Up));
    if (!segmentEnd_.Picture(TPngImg::Up).isNull())
        sizes_.End = LogicalSize(segmentEnd_.Picture(TPngImg::Up));
    Place();
}

void TZorbinTrackbar::Place() {
    elements_ = trackbar::PlaceElements(sizes_, values_);
    update();
}

// Setters: clamp, place and repaint; never fire an event.

void TZorbinTrackbar::SetMin(int64_t value) {
    // A minimum at or above Max is pulled to Max-1 and the position is raised to fit. StartPos and
    // EndPos are left as they are.
    if (value == values_.Min) return;
    if (value >= values_.Max) value = values_.Max - 1;
    values_.Min = value;
    values_.Position = std::max(values_.Position, value);
    Place();
}

void TZorbinTrackbar::SetMax(int64_t value) {
    if (value == values_.Max) return;
    // A maximum at or below Min becomes Min+1, or Min itself when Min is INT64_MAX so the sum
    // cannot overflow; the position is lowered to fit.
    if (value <= values_.Min)
        value = values_.Min == std::numeric_limits<int64_t>::max() ? values_.Min : values_.Min + 1;
    values_.Max = value;
    values_.Position = std::min(values_.Position, value);
    Place();
}

void TZorbinTrackbar::SetPosition(int64_t value) {
    const int64_t before = values_.Position;
    values_.Position = std::clamp(value, values_.Min, values_.Max);
    Place();
    // Screen readers hear of a change only when the clamped position really moved and
    // accessibility is active; no owner callback fires here.
    if (values_.Position != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, QVariant::fromValue<qlonglong>(values_.Position));
        QAccessible::updateAccessibility(&changed);
    }
}

int64_t TZorbinTrackbar::SingleStep() const {
    // With no step set, the step is a hundredth of the range, never below 1: 0..1000 gives 10, and
    // 0..50 gives 1.
    return singleStep_ > 0 ? singleStep_ : std::max<int64_t>(1, (values_.Max - values_.Min) / 100);
}

int64_t TZorbinTrackbar::PageStep() const {
    // Likewise a tenth of the range, so 0..1000 gives 100.
    return pageStep_ > 0 ? pageStep_ : std::max<int64_t>(1, (values_.Max - values_.Min) / 10);
}

// Zero or negative values fall back to the derived steps.
void TZorbinTrackbar::SetSteps(int64_t single, int64_t page) {
    singleStep_ = single;
    pageStep_ = page;
}

QString TZorbinTrackbar::PositionText() const {
    return ValueText ? ValueText(values_.Position) : QString::number(values_.Position);
}

void TZorbinTrackbar::MoveByUser(int64_t value) {
    const int64_t before = values_.Position;
    SetPosition(value);
    // OnKeyMove fires only if clamping left a real move, so a key pressed at an end of the range
    // fires nothing.
    if (values_.Position != before && OnKeyMove) OnKeyMove(this);
}

void TZorbinTrackbar::SetKeyFramePos(int64_t value) {
    // Only a repaint is needed, since the mark is drawn straight from keyFramePos_ and plays no
    // part in PlaceElements.
    if (value == keyFramePos_) return;
    keyFramePos_ = value;
    update();
}

void TZorbinTrackbar::SetStartPos(int64_t value) {
    // The start stays between Min and the current EndPos: with Min 0 and EndPos 50, a value of 80
    // becomes 50.
    values_.StartPos = std::min(std::max(value, values_.Min), values_.EndPos);
    Place();
}

void TZorbinTrackbar::SetEndPos(int64_t value) {
    // The end stays between StartPos and Max, so a value below the start becomes the start.
    values_.EndPos = std::max(std::min(value, values_.Max), values_.StartPos);
    Place();
}

void TZorbinTrackbar::SetShowTick(bool value) {
    showTick_ = value;
    update();
}

void TZorbinTrackbar::SetShowSegment(bool value) {
    showSegment_ = value;
    // Toggling the segment resets it to the whole range, and Relayout is needed because the flag
    // moves the track's ends.
    values_.StartPos = values_.Min;
    values_.EndPos = values_.Max;
    Relayout();
}

void TZorbinTrackbar::SetShowLine(bool value) {
    showLine_ = value;
    update();
}

void TZorbinTrackbar::SetShowMoveTrack(TMoveTrackStyle value) {
    showMoveTrack_ = value;
    update();
}

void TZorbinTrackbar::SetTransParent(bool value) {
    transParent_ = value;
    update();
}

void TZorbinTrackbar::SetLineColor(const QColor& value) {
    lineColor_ = value;
    update();
}

void TZorbinTrackbar::SetTrackOffset(int value) {
    sizes_.TrackOffset = value;
    Place();
}

void TZorbinTrackbar::SetTickOffset(int value) {
    sizes_.TickOffset = value;
    Place();
}

void TZorbinTrackbar::SetSegmentOffset(int value) {
    sizes_.SegmentOffset = value;
    Place();
}

void TZorbinTrackbar::SetTrackimg(const QPixmap& value) {
    // Marking the pictures as the owner's stops paintEvent from reloading the skin over them.
    ownPictures_ = true;
    trackImg_ = value;
    Relayout();
}

void TZorbinTrackbar::SetMoveTrackImg(const QPixmap& value) {
    ownPictures_ = true;
    moveTrackImg_ = value;
    update();
}

// A disabled bar shows the Disabled picture for every element; otherwise the element's state is
// cast to TPngImg::TState by value.
const QPixmap& TZorbinTrackbar::StatePicture(const TPngImg& img, TElementState state) const {
    return img.Picture(isEnabled() ? TPngImg::TState(state) : TPngImg::Disabled);
}

void TZorbinTrackbar::paintEvent(QPaintEvent*) {
    // Moved to a screen of another density, or the desktop's scheme changed: the skin's pictures for it.
    if (!ownPictures_ && (devicePixelRatioF() != loadedRatio_ || CurrentColorScheme() != loadedScheme_))
        LoadSkin();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!transParent_) p.fillRect(rect(), bgColor_);
    const trackbar::TElements& e = elements_;
    const QRect track = e.Track.Rect;
    // On a control too narrow for its markers the track rectangle is empty and nothing is drawn.
    if (!trackImg_.isNull() && !track.isEmpty()) p.drawPixmap(track, trackImg_);
    // Hiding the tick also hides the moving track, segment, key-frame mark and focus ring.
    if (!showTick_) return;

    // The picture is drawn over the whole track but clipped to the part left of the tick's centre,
    // so it grows with the position.
    if (showMoveTrack_ == msImg && !moveTrackImg_.isNull() && e.TickCentre > track.left()) {
        p.save();
        p.setClipRect(QRect(track.left(), track.top(), e.TickCentre - track.left(), track.height()));
        if (!isEnabled()) p.setOpacity(0.35);  // the moving track has no picture of its own for it
        p.drawPixmap(track, moveTrackImg_);
        p.restore();
    }
    if (showSegment_) {
        const QPixmap& start = StatePicture(segmentStart_, startState_);
        const QPixmap& end = StatePicture(segmentEnd_, endState_);
        if (!start.isNull()) p.drawPixmap(e.Start.topLeft(), start);
        if (!end.isNull()) p.drawPixmap(e.End.topLeft(), end);
        // The line shows only when the segment is narrower than the whole range. It runs at the
        // start marker's vertical middle, from the start marker's right edge to the end marker's
        // left edge.
        if (showLine_ && (values_.StartPos != values_.Min || values_.EndPos != values_.Max)) {
            const int y = e.Start.top() + e.Start.height() / 2;
            p.setPen(QPen(lineColor_, 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(e.StartX(), y), QPointF(e.EndX(), y));
        }
        // The mark shows only inside the range and before the segment's start, so the default -1
        // stays hidden whenever Min is 0 or more.
        if (keyFramePos_ >= values_.Min && keyFramePos_ < values_.StartPos) {
            const int x =
                trackbar::XForValue(keyFramePos_, values_.Min, values_.Max, e.Track.Left, e.Track.Right);
            p.setPen(QPen(kKeyFrameMarkColor, 2, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(x, e.Start.top()), QPointF(x, e.Start.bottom()));
        }
    }
    const QPixmap& tick = StatePicture(tickImg_, tickState_);
    if (!tick.isNull()) p.drawPixmap(e.Tick.topLeft(), tick);
    if (hasFocus()) {
        // Where the keys go: a ring around the tick.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(lineColor_, 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(e.Tick).adjusted(-2, -2, 2, 2), 3, 3);
    }
}

void TZorbinTrackbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void TZorbinTrackbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Enabling or disabling repaints, since StatePicture then switches every element's picture.
    if (event->type() == QEvent::EnabledChange) update();
}

// The handler gets the button, the modifiers and the point rounded to whole widget pixels; an
// unset handler is skipped.
void TZorbinTrackbar::Fire(const TMouseEvent& handler, QMouseEvent* source) {
    if (handler) {
        const QPoint at = source->position().toPoint();
        handler(this, source->button(), source->modifiers(), at.x(), at.y());
    }
}

void TZorbinTrackbar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        pressed_ = true;
        const QPoint at = event->position().toPoint();
        const trackbar::TElements& e = elements_;
        // Hits are tested tick first, then track, then start and end markers, so overlapping
        // elements go to the earliest. A track press jumps the position at once, but the drag then
        // does not follow the mouse.
        if (showTick_ && e.Tick.contains(at)) {
            drag_ = dkTick;
            tickState_ = esDown;
            Fire(OnTickMouseDown, event);
        } else if (e.Track.Rect.contains(at)) {
            drag_ = dkTrack;
            SetPosition(trackbar::ValueForX(at.x(), values_.Min, values_.Max, e.Track.Left, e.Track.Right));
            Fire(OnTrackMouseDown, event);
            if (OnTickChange) OnTickChange(this);
        } else if (showSegment_ && e.Start.contains(at)) {
            drag_ = dkStart;
            startState_ = esDown;
            Fire(OnStartMouseDown, event);
        } else if (showSegment_ && e.End.contains(at)) {
            drag_ = dkEnd;
            endState_ = esDown;
            Fire(OnEndMouseDown, event);
        }
        update();
    }
    // OnMouseDown fires for every button and place, after any element's own event.
    Fire(OnMouseDown, event);
}

void TZorbinTrackbar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const trackbar::TElements& e = elements_;
    const int left = e.Track.Left;
    const int right = e.Track.Right;
    if (pressed_) {
        switch (drag_) {
            case dkTick:
                // Each move while dragging fires all three callbacks, even when the position did
                // not change.
                SetPosition(trackbar::ValueForX(at.x(), values_.Min, values_.Max, left, right));
                Fire(OnTickMouseMove, event);
                if (OnTickChange) OnTickChange(this);
                if (OnChange) OnChange(this);
                break;
            case dkStart: {
                // The start marker moves between the track's left end and the end marker.
                // max(left, EndX) keeps the clamp's bounds in order when the end marker lies left
                // of the track.
                const int x = std::clamp(at.x(), left, std::max(left, e.EndX()));
                SetStartPos(trackbar::ValueForX(x, values_.Min, values_.Max, left, right));
                if (OnStartChange) OnStartChange(this);
                break;
            }
            case dkEnd: {
                // The end marker moves between the start marker and the right end; min(StartX,
                // right) keeps the bounds in order.
                const int x = std::clamp(at.x(), std::min(e.StartX(), right), right);
                SetEndPos(trackbar::ValueForX(x, values_.Min, values_.Max, left, right));
                if (OnEndChange) OnEndChange(this);
                break;
            }
            case dkTrack:
            case dkNone:
                break;
        }
    } else {
        // With no press, hover picks one hot element in the same order as presses, after all three
        // are reset.
        tickState_ = startState_ = endState_ = esUp;
        if (showTick_ && e.Tick.contains(at))
            tickState_ = esHot;
        else if (showSegment_ && e.Start.contains(at))
            startState_ = esHot;
        else if (showSegment_ && e.End.contains(at))
            endState_ = esHot;
    }
    update();
    Fire(OnMouseMove, event);
}

void TZorbinTrackbar::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release that ends a press finishes a drag. drag_ is cleared before the callbacks
    // run, so a handler reading DragKind sees none.
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        const TDragKind ended = drag_;
        drag_ = dkNone;
        switch (ended) {
            case dkTick:
                tickState_ = esUp;
                Fire(OnTickMouseUP, event);
                break;
            case dkStart:
                startState_ = esUp;
                Fire(OnStartMouseUp, event);
                break;
            case dkEnd:
                endState_ = esUp;
                Fire(onEndMouseUp, event);
                break;
            case dkTrack:
                Fire(OnTrackMouseUp, event);
                break;
            case dkNone:
                break;
        }
        update();
    }
    Fire(OnMouseUp, event);
}

void TZorbinTrackbar::leaveEvent(QEvent* event) {
    // During a drag the states are kept when the mouse leaves, so the dragged element still looks
    // pressed.
    if (!pressed_) {
        tickState_ = startState_ = endState_ = esUp;
        update();
    }
    QWidget::leaveEvent(event);
    if (OnMouseLeave) OnMouseLeave(this);
}

void TZorbinTrackbar::keyPressEvent(QKeyEvent* event) {
    // The owner hears of every key before the bar acts on it.
    if (OnKeyDown) OnKeyDown(this, event->key(), event->modifiers());
    const int64_t at = values_.Position;
    // Keypad keys count as plain, and any other modifier leaves the key to the window; with the
    // tick hidden no key moves the position.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    std::optional<int64_t> to;
    if (plain && showTick_) {
        switch (event->key()) {
            case Qt::Key_Left:
            case Qt::Key_Down:
                to = at - SingleStep();
                break;
            case Qt::Key_Right:
            case Qt::Key_Up:
                to = at + SingleStep();
                break;
            case Qt::Key_PageDown:
                to = at - PageStep();
                break;
            case Qt::Key_PageUp:
                to = at + PageStep();
                break;
            case Qt::Key_Home:
                to = values_.Min;
                break;
            case Qt::Key_End:
                to = values_.Max;
                break;
            default:
                break;
        }
    }
    if (!to) {
        QWidget::keyPressEvent(event);  // the window's own keys (Space plays) go on up
        return;
    }
    // Steps stop at the ends instead of overflowing.
    MoveByUser(std::clamp(*to, values_.Min, values_.Max));
    event->accept();
}

// Gaining or losing focus repaints to add or remove the ring around the tick.
void TZorbinTrackbar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TZorbinTrackbar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TZorbinTrackbar::keyReleaseEvent(QKeyEvent* event) {
    // The base handler runs after OnKeyUp, so the release still goes on to the parent.
    if (OnKeyUp) OnKeyUp(this, event->key(), event->modifiers());
    QWidget::keyReleaseEvent(event);
}
