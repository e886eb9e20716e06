#include "dialogs/SkinDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "dialogs/DialogSkin.h"
#include "widgets/FrameResizer.h"
#include "widgets/SkinArt.h"

namespace {

static_assert(TSkinDialog::HeaderHeight == skin::kDialogHeadHeight, "the header pictures fill the header");

// Without pictures the close button is a white cross that turns red under the mouse.
const char* const kPlainCloseStyle =
    "QToolButton { color: white; border: none; font-size: 16px; }"
    " QToolButton:hover { background: #dc2626; } QToolButton:pressed { background: #b91c1c; }";

// A frame piece: empty until the skin gives it a picture; stretched pieces follow the frame.
QLabel* FramePiece(QWidget* parent, const char* name, Qt::Orientations stretch) {
    auto* piece = new QLabel(parent);
    piece->setObjectName(name);
    piece->setScaledContents(stretch != Qt::Orientations());
    piece->setSizePolicy(stretch & Qt::Horizontal ? QSizePolicy::Ignored : QSizePolicy::Fixed,
                         stretch & Qt::Vertical ? QSizePolicy::Ignored : QSizePolicy::Fixed);
    return piece;
}

}  // namespace

TSkinDialog::TSkinDialog(const QString& caption, int cornerSize, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), cornerSize_(cornerSize) {
    setWindowTitle(caption);

    Hearder = new QWidget(this);
    Hearder->setObjectName("Hearder");
    Hearder->setFixedHeight(HeaderHeight);
    Head_left = FramePiece(Hearder, "Head_left", Qt::Vertical);
    Head_Center = FramePiece(Hearder, "Head_Center", Qt::Horizontal | Qt::Vertical);
    Head_right = FramePiece(Hearder, "Head_right", Qt::Vertical);
    Head_Center->installEventFilter(this);

    lblCaption = new QLabel(caption, Head_Center);
    lblCaption->setObjectName("lblCaption");
    lblCaption->setStyleSheet("color: white; font-weight: bold;");
    // The caption sits on the picture that moves the window, and lets it have the mouse.
    lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* captionRow = new QHBoxLayout(Head_Center);
    captionRow->setContentsMargins(6, 0, 0, 0);
    captionRow->addWidget(lblCaption);

    btnclose = new QToolButton(Hearder);
    btnclose->setObjectName("btnclose");
    btnclose->setText(QString::fromUtf8("\xc3\x97"));
    btnclose->setAutoRaise(true);
    btnclose->setToolTip("Close");
    btnclose->setAccessibleName("Close");
    btnclose->setFixedSize(skin::kDialogButtonSize);
    btnclose->setStyleSheet(kPlainCloseStyle);
    connect(btnclose, &QToolButton::clicked, this, &QDialog::reject);

    auto* header = new QHBoxLayout(Hearder);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(Head_left);
    header->addWidget(Head_Center, 1);
    header->addWidget(btnclose);
    header->addWidget(Head_right);

    Top_left = FramePiece(this, "Top_left", {});
    top_Center = FramePiece(this, "top_Center", Qt::Horizontal);
    top_right = FramePiece(this, "top_right", {});
    Center_left = FramePiece(this, "Center_left", Qt::Vertical);
    center_right = FramePiece(this, "center_right", Qt::Vertical);
    Bottom_left = FramePiece(this, "Bottom_left", {});
    bottom_center = FramePiece(this, "bottom_center", Qt::Horizontal);
    bottom_right = FramePiece(this, "bottom_right", {});

    client_ = new QWidget(this);
    client_->setObjectName("Client");

    // The header lies outside the grid, so its width never widens the border columns.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(Hearder);
    auto* frame = new QGridLayout;
    frame_ = frame;
    outer->addLayout(frame, 1);
    frame->setContentsMargins(0, 0, 0, 0);
    frame->setSpacing(0);
    frame->addWidget(Top_left, 1, 0);
    frame->addWidget(top_Center, 1, 1);
    frame->addWidget(top_right, 1, 2);
    frame->addWidget(Center_left, 2, 0);
    frame->addWidget(client_, 2, 1);
    frame->addWidget(center_right, 2, 2);
    frame->addWidget(Bottom_left, 3, 0);
    frame->addWidget(bottom_center, 3, 1);
    frame->addWidget(bottom_right, 3, 2);
    frame->setRowStretch(2, 1);
    frame->setColumnStretch(1, 1);
    // Only a window whose size may change is resized from its border.
    new TFrameResizer(this);
}

void TSkinDialog::showEvent(QShowEvent* event) {
    ApplySkin(this);
    // The pieces took their pictures' sizes: lay them out before the first paint.
    layout()->activate();
    if (naturalSize_ && !opened_) resize(sizeHint().expandedTo(minimumSizeHint()));
    if (!opened_ && !focusWidget()) FocusFirstControl();
    opened_ = true;
    FitIntoScreen();
    QDialog::showEvent(event);
}

void TSkinDialog::FocusFirstControl() {
    // The title band's Close comes first in the focus chain; the first key belongs to the window's
    // own controls, so that Enter or Space at once does not close it.
    for (QWidget* w = btnclose->nextInFocusChain(); w != this && w != btnclose; w = w->nextInFocusChain())
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

void TSkinDialog::FitIntoScreen() {
    // A window that sizes itself to its text keeps within the screen on its own.
    if (layout()->sizeConstraint() == QLayout::SetFixedSize) return;
    const QScreen* shownOn = screen();
    if (!shownOn) return;
    const QRect free = shownOn->availableGeometry();
    if (width() <= free.width() && height() <= free.height()) return;
    const QSize fitted = size().boundedTo(free.size());
    const QSize least = minimumSizeHint().expandedTo(minimumSize());
    if (least.width() <= free.width() && least.height() <= free.height()) {
        // Its layout can give way (pictures that scale down): the window simply gets smaller.
        resize(fitted.expandedTo(least));
        MoveInto(free);
        return;
    }
    // Too big for this screen (a dense one, or a small one): the controls scroll inside a
    // window that fits, so that OK and Cancel can always be reached.
    if (!clientScroll_) {
        clientScroll_ = new QScrollArea(this);
        clientScroll_->setObjectName("ClientScroll");
        clientScroll_->setFrameShape(QFrame::NoFrame);
        clientScroll_->setWidgetResizable(true);
        frame_->replaceWidget(client_, clientScroll_);
        clientScroll_->setWidget(client_);
    }
    setMinimumSize(QSize(0, 0));
    setMaximumSize(free.size());
    resize(fitted);
    MoveInto(free);
}

void TSkinDialog::MoveInto(const QRect& free) {
    QRect place(pos(), size());
    if (place.right() > free.right()) place.moveRight(free.right());
    if (place.bottom() > free.bottom()) place.moveBottom(free.bottom());
    if (place.left() < free.left()) place.moveLeft(free.left());
    if (place.top() < free.top()) place.moveTop(free.top());
    move(place.topLeft());
}

void TSkinDialog::paintEvent(QPaintEvent*) {
    // Under the frame pictures: the same band and surface, for a skin that lacks some of them.
    QPainter painter(this);
    painter.fillRect(rect(), skin::Surface);
    QLinearGradient band(0, 0, 0, HeaderHeight);
    band.setColorAt(0, skin::Header.lighter(118));
    band.setColorAt(1, skin::Header);
    painter.fillRect(QRect(0, 0, width(), HeaderHeight), band);
}

void TSkinDialog::resizeEvent(QResizeEvent* event) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), cornerSize_ / 2.0, cornerSize_ / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    QDialog::resizeEvent(event);
}

bool TSkinDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Head_Center && event->type() == QEvent::MouseButtonPress && !isMaximized() &&
        !isMinimized()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && windowHandle()) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
