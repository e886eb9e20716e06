/*
 * Runs the edit dialog for one list entry: crop, watermark and picture effects, with input and
 * output previews. Restore reads the entry into the controls and into rectangles kept in box
 * pixels (itemRect_, cropItem_), source pixels (cropRect_) and output pixels (markRect_). Each
 * handler updates these and sends a TPreviewSettings snapshot to preview_. Pictures arrive from
 * the player's frame hook while playing, or from the worker redrawing the saved picture while
 * paused, and are shown on the GUI thread. WriteEntry copies the state back and renders the
 * watermark image, and Shutdown stops the hook, worker and player once, from done() or the
 * destructor.
 */
#include "editing/edit/EditFrm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include "base/HalvLog.h"
#include "base/ProgramSettings.h"
#include "common/Rounding.h"
#include "dialogs/MessageBoxFrm.h"
#include "editing/AreaEditor.h"
#include "editing/edit/EditGeometry.h"
#include "editing/edit/PreviewPanel.h"
#include "editing/edit/PreviewSubtitles.h"
#include "editing/edit/RenderWorker.h"
#include "editing/edit/WaterMarkFiles.h"
#include "jobs/OutputPlanTracks.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"
#include "profiles/ApplyOptions.h"
#include "profiles/WaterMarkRenderer.h"
#include "widgets/DesktopServices.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinButton.h"
#include "widgets/ZorbinTrackbar.h"

using editgeometry::ToFrame;
using editgeometry::ToPreview;

namespace {

constexpr int kMinPictureSide = 8;  // pixels of the output: the smallest picture watermark

constexpr int kWindowCorner = 15;
// Given to frm_.SkipCount each time the player reports psResume.
constexpr int kReportsAfterResume = 5;
// Height ÷ width locked by each "Crop Aspect Ratio:" choice; the last is the source's own.
constexpr double kAspectScales[] = {0, 0.75, 0.5625, -1};

// Keeps r inside area, moving it (its size is kept when it fits).
TRect Inside(TRect r, const TRect& area) {
    // Example: r {100,0,300,50} in area {0,0,200,100}: w = 200, h = 50, and left = clamp(100, 0,
    // 0) = 0, so the result is {0,0,200,50}.
    const int w = std::min(r.Width(), area.Width()), h = std::min(r.Height(), area.Height());
    const int left = std::clamp(r.Left, area.Left, area.Right - w);
    const int top = std::clamp(r.Top, area.Top, area.Bottom - h);
    return {left, top, left + w, top + h};
}

QString RectText(const TRect& r) {
    return QString::asprintf("left: %d, top: %d, Right: %d, Bottom: %d", r.Left, r.Top, r.Right, r.Bottom);
}

// Sets a control's value without firing the window's own handler for it.
template <typename Control>
void Put(Control* control, int value) {
    // The blocker lasts to the end of the function, so setValue emits no valueChanged and no
    // handler runs.
    const QSignalBlocker block(control);
    control->setValue(value);
}

}  // namespace

TEditFrm::TEditFrm(TFileOption& entry, TCustomPlayer& player, IWaterMarkRenderer& renderer,
                   IDesktopServices& desktop, TProgramSettings* settings, QWidget* parent)
    : TSkinDialog(QStringLiteral("Edit"), kWindowCorner, parent),
      entry_(entry),
      player_(player),
      renderer_(renderer),
      desktop_(desktop),
      settings_(settings),
      preview_(QSize(kPreviewBoxWidth, kPreviewBoxHeight)) {
    setObjectName("TEditFrm");
    // The default shows an information box over this window. Tests may swap it before any message
    // is shown.
    ShowMessage = [this](const QString& text) { ShowMessageBox(mkInformation, text, this); };
    // The worker redraws the output from the saved picture and settings. PreviewReady is called
    // only when RenderOutput reports a new image.
    worker_ = std::make_unique<TRenderWorker>([this] {
        if (preview_.RenderOutput()) PreviewReady();
    });
    if (entry.SubtitleMode == smBurn) {
        auto subtitles = std::make_unique<TPreviewSubtitles>(entry);
        // Ready after the first picture was drawn without it: draw that picture again.
        subtitles->SetOnReady([this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // A queued call that arrives after Shutdown must not restart the worker it
                    // stopped.
                    if (!closing_) worker_->Pulse();
                },
                Qt::QueuedConnection);
        });
        preview_.SetSubtitles(std::move(subtitles));
    }
    // Controls must exist before Restore, which writes into them.
    CreateControls();
    Restore();
}

TEditFrm::~TEditFrm() { Shutdown(); }

int TEditFrm::MinSide() { return area::MinimumSide(kBorderFrameSize); }

bool TEditFrm::CanEdit(const TFileOption& entry) {
    int w = 0, h = 0;
    // Only the source size is checked; an output resolution that does not parse falls back to the
    // source size in Restore.
    return ParseResolution(entry.SourceResolution, w, h);
}

// ---------------------------------------------------------------- opening

TRect TEditFrm::ToOutput(const TRect& source) const {
    // Used when restoring the entry's Rect, which is kept in source pixels.
    return ScaleRect(source, width_, height_, outWidth_, outHeight_);
}

TRect TEditFrm::ToSource(const TRect& output) const {
    return ScaleRect(output, outWidth_, outHeight_, width_, height_);
}

void TEditFrm::Restore() {
    // Stays true until every control is written, so handlers fired by setValue/setChecked return
    // early; KindChanged and the rest run once afterwards.
    updating_ = true;
    // An unreadable source size leaves 0x0, so the guards below on zero sizes take over.
    if (!ParseResolution(entry_.SourceResolution, width_, height_)) width_ = height_ = 0;
    if (!ParseResolution(entry_.Resolution, outWidth_, outHeight_)) {
        outWidth_ = width_;
        outHeight_ = height_;
    }
    const TRect box{0, 0, kPreviewBoxWidth, kPreviewBoxHeight};
    inputPicture_ = FitRect(width_, height_, box);
    outputArea_ = FitRect(outWidth_, outHeight_, box);
    LogInfo(RectText(inputPicture_));
    LogInfo(RectText(outputArea_));
    LogInfo(QStringLiteral("Video FrameSize: [%1]").arg(entry_.SourceResolution));

    // Crop
    cbbAspect->setCurrentIndex(std::clamp(entry_.AspectIndex, 0, 3));
    AspectChanged(cbbAspect->currentIndex());
    edtWidth->setMaximum(width_);
    edtHeight->setMaximum(height_);
    // Converts the editor's smallest side from box pixels to source pixels. Example: a 1920-wide
    // source shown 480 wide has 4 source pixels per box pixel, so the Left field stops 4×MinSide()
    // before the right edge.
    const int mw = inputPicture_.Width() > 0 ? MinSide() * width_ / inputPicture_.Width() : 0;
    const int mh = inputPicture_.Height() > 0 ? MinSide() * height_ / inputPicture_.Height() : 0;
    edtLeft->setMaximum(std::max(0, width_ - mw));
    edtTop->setMaximum(std::max(0, height_ - mh));
    const TRect whole{0, 0, width_, height_};
    // A crop equal to the whole frame counts as no crop, so a full-frame rectangle stored as
    // enabled opens unchecked.
    cropOn_ = entry_.CropEnabled && !entry_.CropRect.IsEmpty() && !(entry_.CropRect == whole);
    cropRect_ = cropOn_ ? entry_.CropRect : whole;
    TRect editor = inputPicture_;
    // A stored editor rectangle wins, kept inside the picture. Without one, it is derived from the
    // source-pixel crop.
    if (cropOn_)
        editor = entry_.CropPreviewRect.IsEmpty() ? ToPreview(cropRect_, inputPicture_, width_, height_)
                                                  : Inside(entry_.CropPreviewRect, inputPicture_);
    cropItem_ = editor;
    ShowCropFields();

    // Watermark
    const TWaterMark& mark = entry_.WaterMark;
    font_ = mark.Font ? *mark.Font : DefaultWaterMarkFont();
    // A text placed on an output of another size keeps its size on the frame: the font follows the
    // height it was given there, or pressing OK would store the text at a new size.
    if (mark.Kind == 2 && !mark.Rect.IsEmpty() && !mark.Text.trimmed().isEmpty() &&
        font_.Font.pointSizeF() > 0) {
        const int placed = ToOutput(mark.Rect).Height();
        const int natural = WaterMarkTextSize(mark.Text, font_).height();
        if (placed > 0 && natural > 0 && placed != natural)
            font_.Font.setPointSizeF(font_.Font.pointSizeF() * placed / natural);
    }
    // Output pixels per preview pixel, the larger of the two axes. Example: a 1920x1080 output
    // shown in a 480-wide area gives fit = 4, and a 24-point font previews at 6 points.
    const double fit = std::max(outputArea_.Width() > 0 ? double(outWidth_) / outputArea_.Width() : 1.0,
                                outputArea_.Height() > 0 ? double(outHeight_) / outputArea_.Height() : 1.0);
    previewFont_ = font_.Font;
    if (font_.Font.pointSize() > 0)
        previewFont_.setPointSize(
            std::max(1, int(RoundHalfEven(font_.Font.pointSize() / std::max(fit, 1e-6)))));
    // When false, the text is neither resized, drawn nor rendered.
    fontUsable_ = WaterMarkFontUsable(font_);
    // One transparency per kind, so switching between picture and text keeps each one's value.
    transparency_[kPicture] = std::clamp(mark.PictureTransparency, 0, 100);
    transparency_[kText] = std::clamp(mark.TextTransparency, 0, 100);
    edtImageWidth->setMaximum(outWidth_);
    edtImageHeight->setMaximum(outHeight_);
    if (!mark.PictureFile.isEmpty()) {
        // The stored source-pixel Rect belongs only to the kind that was chosen. The other kind is
        // placed from its preview rectangle scaled up to output pixels.
        TRect out = mark.Kind == 1 && !mark.Rect.IsEmpty()
                        ? ToOutput(mark.Rect)
                        : ToFrame(mark.PicturePreviewRect, outputArea_, outWidth_, outHeight_);
        LoadPicture(mark.PictureFile, out);
    }
    text_ = mark.Text;
    edtText->setText(text_);
    if (!text_.trimmed().isEmpty()) {
        const TRect size = TextOutputSize();
        TRect at = mark.Kind == 2 && !mark.Rect.IsEmpty()
                       ? ToOutput(mark.Rect)
                       : ToFrame(mark.TextPreviewRect, outputArea_, outWidth_, outHeight_);
        // The position comes from the stored rectangle, but the size is always measured from the
        // current text and font.
        markRect_[kText] = {at.Left, at.Top, at.Left + size.Width(), at.Top + size.Height()};
        itemRect_[kText] =
            Inside(ToPreview(markRect_[kText], outputArea_, outWidth_, outHeight_), outputArea_);
    }
    chkWaterMark->setChecked(entry_.WaterMarkKind > 0);
    (mark.Kind == 2 ? rbText : rbImage)->setChecked(true);

    // Effects
    trkBrightness->setValue(std::clamp(entry_.Brightness, -100, 100));
    trkContrast->setValue(std::clamp(entry_.Contrast, -100, 100));
    trkSaturation->setValue(std::clamp(entry_.Saturation, -100, 100));
    btnHFlip->setChecked(entry_.FlipHorizontal);
    btnVFlip->setChecked(entry_.FlipVertical);
    chkDeinterlace->setChecked(entry_.Deinterlace != -1);
    updating_ = false;

    // Run after updating_ is cleared so their bodies actually apply the restored state.
    KindChanged();
    ApplyWaterMarkRules();
    PlaceEditors();
    PushSettings();
}

void TEditFrm::PlaceEditors() {
    // The editors live in the panels' shown pixels; the window keeps their places in box pixels,
    // so a resized window puts them back where they were on the picture.
    if (!rbText) return;
    CropEditor->SetArea(imgInput->ToView(inputPicture_));
    CropEditor->setGeometry(imgInput->ToView(cropItem_));
    WaterMarkEditor->SetArea(imgOutput->ToView(outputArea_));
    const TKind kind = CurrentKind();
    // An empty kind keeps the editor where it was; ApplyWaterMarkRules hides it.
    if (KindHasContent(kind)) WaterMarkEditor->setGeometry(imgOutput->ToView(itemRect_[kind]));
}

void TEditFrm::SetCropItem(const TRect& item) {
    cropItem_ = item;
    CropEditor->setGeometry(imgInput->ToView(item));
}

void TEditFrm::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Only plain Enter is caught; with a modifier, or on a button, it goes on to the player keys
    // and the dialog.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Enter in a field has applied it there; the window stays open for the next change.
        QWidget* focused = focusWidget();
        if (focused && !qobject_cast<QAbstractButton*>(focused)) {
            event->accept();
            return;
        }
    }
    // Player keys come next; anything it does not take reaches the dialog.
    if (frm_.HandleKey(key, event->modifiers())) return;
    TSkinDialog::keyPressEvent(event);
}

void TEditFrm::showEvent(QShowEvent* event) {
    TSkinDialog::showEvent(event);
    // opened_ makes the file open once, not on every show. Queuing it lets the window show before
    // the player starts.
    if (!opened_) {
        opened_ = true;
        QMetaObject::invokeMethod(
            this, [this] { OpenEntry(); }, Qt::QueuedConnection);
    }
}

void TEditFrm::AttachPlayer() {
    frm_.SetPlayer(&player_);
    // Pictures come through the frame hook instead of the player's own video output.
    player_.SetVideoHook(false);
    player_.SetFrameHook(true);
    // Crop, effects and watermark are placed on the stored picture, as conversions apply them.
    player_.SetUpright(false);
    player_.SetOnFrameHook([this](TCustomPlayer*, AVFrame* picture, int, int, int, int64_t pts) {
        // The hook runs on the player's video thread: it only draws into the preview images and
        // asks the GUI thread to show them; it never waits for that thread.
        if (closing_ || !picture) return;
        if (preview_.TakePicture(*picture, pts)) PreviewReady();
    });
    // The player is told the hidden panel's size as its screen size. The timeline maximum is at
    // least 1, so a zero duration still gives the trackbar a range.
    player_.SetOnFileOpen([this](TCustomPlayer*, int64_t duration, int, int, int& screenW, int& screenH) {
        screenW = perview_->width();
        screenH = perview_->height();
        frm_.MediaDuration = duration;
        frm_.ComputeTimeline();
        frm_.TrckVideo->SetMin(0);
        frm_.TrckVideo->SetMax(std::max<int64_t>(1, frm_.TimelineLength));
        frm_.TrckVideo->SetPosition(0);
    });
    player_.SetOnState([this](TCustomPlayer*, TPlayState state) {
        frm_.HandleState(state);
        // Set after frm_ has handled the state.
        if (state == psResume) frm_.SkipCount = kReportsAfterResume;
    });
    frm_.SetPositionHandler([this](TCustomPlayer*, int64_t pts) { frm_.HandlePosition(pts); });
    player_.SetAudioVolume(static_cast<int>(trkVolume->Position()));
}

bool TEditFrm::OpenEntry() {
    // Returns whether a file is open without opening again; after closing starts it never opens.
    if (closing_ || frm_.FileOpen()) return frm_.FileOpen();
    AttachPlayer();
    return frm_.OpenInPlayer(entry_.FileName);
}

void TEditFrm::PreviewReady() {
    // From the hook or the worker: painting belongs to the GUI thread. A window already gone
    // drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            imgInput->update();
            imgOutput->update();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- closing

void TEditFrm::done(int result) {
    Shutdown();
    TSkinDialog::done(result);
}

void TEditFrm::Shutdown() {
    // Both done() and the destructor call this, and only the first call does the work.
    if (shutDown_) return;
    shutDown_ = true;
    // Hook off and worker ended before waiting for the player: neither may be left waiting
    // on this window while it waits for them.
    closing_ = true;
    // Set again because AttachPlayer runs only from OpenEntry, which a window closed early may
    // never have reached.
    frm_.SetPlayer(&player_);
    frm_.DetachPlayer();
    worker_->Stop();
    // Paused before stopping; a player that is not playing is left alone.
    if (player_.Playing()) {
        player_.Pause();
        player_.Stop(true);
    }
    LogInfo(QStringLiteral("Leave TEditfrm"));
}

// ---------------------------------------------------------------- crop

void TEditFrm::ShowCropFields() {
    // The saved value is restored, not false, so a call made inside Restore keeps the handlers
    // quiet until Restore ends.
    const bool was = updating_;
    updating_ = true;
    Put(edtWidth, cropRect_.Width());
    Put(edtHeight, cropRect_.Height());
    Put(edtLeft, cropRect_.Left);
    Put(edtTop, cropRect_.Top);
    updating_ = was;
}

void TEditFrm::CropEditorMoved() {
    // The editor's view geometry is turned back into box pixels, so cropItem_ stays valid when the
    // panel is resized.
    cropItem_ = imgInput->ToBox(CropEditor->geometry(), inputPicture_);
    const TRect bounds = cropItem_;
    // The editor covering the whole picture means no crop.
    if (bounds == inputPicture_) {
        cropOn_ = false;
        cropRect_ = {0, 0, width_, height_};
    } else {
        cropOn_ = true;
        cropRect_ = ToFrame(bounds, inputPicture_, width_, height_);
    }
    ShowCropFields();
    PushSettings();
    Refresh();
}

// which: 0 Left, 1 Top, 2 Width, anything else Height. Updates while dragging come from
// CropEditorMoved instead.
void TEditFrm::CropFieldChanged(int which) {
    if (updating_ || CropEditor->Dragging() || width_ <= 0 || height_ <= 0) return;
    const int left = edtLeft->value(), top = edtTop->value();
    // A size running past the frame is cut to what is left. Example: left 100 and width 1900 on a
    // 1920 source gives w = 1820.
    const int w = left + edtWidth->value() <= width_ ? edtWidth->value() : width_ - left;
    const int h = top + edtHeight->value() <= height_ ? edtHeight->value() : height_ - top;
    const TRect wanted{left, top, left + w, top + h};
    const TRect p = ToPreview(wanted, inputPicture_, width_, height_);
    QRect e = cropItem_.ToQRect();
    const int m = MinSide();
    const int right = inputPicture_.Right, bottom = inputPicture_.Bottom;
    switch (which) {
        case 0:  // Left
            // Moving the editor right would push it past the picture: it shrinks to fit, down to
            // MinSide(), and is then pinned to the right edge at MinSide() wide.
            if (p.Left + e.width() > right) {
                if (right - p.Left >= m)
                    e = QRect(p.Left, e.y(), right - p.Left, e.height());
                else
                    e = QRect(right - m, e.y(), m, e.height());
            } else {
                e.moveLeft(p.Left);
            }
            break;
        case 1:  // Top
            if (p.Top + e.height() > bottom) {
                if (bottom - p.Top >= m)
                    e = QRect(e.x(), p.Top, e.width(), bottom - p.Top);
                else
                    e = QRect(e.x(), bottom - m, e.width(), m);
            } else {
                e.moveTop(p.Top);
            }
            break;
        case 2:  // Width
            // Widths below MinSide() become MinSide(); wider ones stop at the picture's right
            // edge.
            e.setWidth(p.Width() < m ? m : std::min(p.Width(), right - e.x()));
            break;
        default:  // Height
            e.setHeight(p.Height() < m ? m : std::min(p.Height(), bottom - e.y()));
            break;
    }
    // Nothing changed on screen or in the crop: no settings push or redraw.
    if (e == cropItem_.ToQRect() && cropOn_ && wanted == cropRect_) return;
    SetCropItem(TRect::FromQRect(e));
    const TRect bounds = TRect::FromQRect(e);
    // Typed values that the editor shows exactly are kept to the pixel; the preview's coarser
    // grid decides only where the editor had to give way.
    const TRect derived = ToFrame(bounds, inputPicture_, width_, height_);
    // Example: typed width 1001 on a 4:1 preview scale may map to the same box rectangle as 1000.
    // When the box rectangle maps back to the typed one it is kept exactly; otherwise the
    // rectangle recovered from the editor is used and the fields are rewritten.
    cropRect_ = ToPreview(wanted, inputPicture_, width_, height_) == bounds ? wanted : derived;
    cropOn_ = !(cropRect_ == TRect{0, 0, width_, height_});
    if (!(cropRect_ == wanted)) ShowCropFields();
    PushSettings();
    Refresh();
}

void TEditFrm::AspectChanged(int index) {
    if (index < 0 || index > 3) return;
    // Focus moves only for a user's change, not while Restore sets the index.
    if (!updating_) btnCropReset->setFocus();
    double scale = kAspectScales[index];
    if (scale < 0) scale = width_ > 0 ? double(height_) / width_ : 0;
    CropEditor->SetChangeWHScale(scale);
}

void TEditFrm::ResetCrop() {
    {
        // Blocked so AspectChanged does not also run; the ratio is cleared directly on the next
        // line.
        const QSignalBlocker block(cbbAspect);
        cbbAspect->setCurrentIndex(0);
    }
    CropEditor->SetChangeWHScale(0);
    cropOn_ = false;
    cropRect_ = {0, 0, width_, height_};
    SetCropItem(inputPicture_);
    ShowCropFields();
    PushSettings();
    Refresh();
}

// ---------------------------------------------------------------- watermark

TEditFrm::TKind TEditFrm::CurrentKind() const { return rbText->isChecked() ? kText : kPicture; }

bool TEditFrm::KindHasContent(TKind kind) const {
    // Picture content is a successfully loaded file; text content is text that is not only spaces.
    return kind == kPicture ? pictureValid_ : !text_.trimmed().isEmpty();
}

void TEditFrm::ApplyWaterMarkRules() {
    const bool on = chkWaterMark->isChecked();
    const bool picture = CurrentKind() == kPicture;
    edtImage->setEnabled(on && picture);
    btnImage->setEnabled(on && picture);
    for (QWidget* w : std::initializer_list<QWidget*>{edtImageWidth, edtImageHeight, lblImageSize, lblX}) {
        w->setEnabled(on && picture);
        // Size fields are only for pictures, and they are hidden for text.
        w->setVisible(picture);
    }
    edtText->setEnabled(on && !picture);
    btnFont->setEnabled(on && !picture);
    for (QWidget* w :
         std::initializer_list<QWidget*>{trkTransparency, edtTransparency, trkHorizontal, edtHorizontal,
                                         trkVertical, edtVertical, rbImage, rbText})
        w->setEnabled(on);
    // Only a picture can be resized; a text editor can only be moved.
    WaterMarkEditor->ShowHandles(picture);
    WaterMarkEditor->setVisible(on && KindHasContent(CurrentKind()));
}

void TEditFrm::KindChanged() {
    if (updating_) return;
    const TKind kind = CurrentKind();
    ApplyWaterMarkRules();
    if (KindHasContent(kind)) WaterMarkEditor->setGeometry(imgOutput->ToView(itemRect_[kind]));
    {
        // Both controls are blocked so TransparencyChanged does not store the shown value into the
        // kind being shown.
        const QSignalBlocker a(edtTransparency), b(trkTransparency);
        edtTransparency->setValue(transparency_[kind]);
        trkTransparency->setValue(transparency_[kind]);
    }
    ShowWaterMarkFields();
    imgOutput->update();
}

bool TEditFrm::LoadPicture(const QString& file, const TRect& outputRect) {
    QImage picture(file);
    // A failed load keeps the last good picture_ but marks it unusable; the path stays visible in
    // red.
    if (picture.isNull()) {
        edtImage->setText(file);
        edtImage->setStyleSheet(QStringLiteral("color: #b91c1c;"));  // marked invalid
        pictureValid_ = false;
        return false;
    }
    picture_ = picture;
    pictureFile_ = file;
    pictureValid_ = true;
    edtImage->setText(file);
    edtImage->setStyleSheet(QString());
    TRect out = outputRect;
    // Without a rectangle the picture starts at the top-left at its own size, cut to the output.
    // Example: 2000x500 on a 1280x720 output gives {0,0,1280,500}.
    if (out.IsEmpty())
        out = {0, 0, std::min(picture.width(), outWidth_), std::min(picture.height(), outHeight_)};
    markRect_[kPicture] = out;
    itemRect_[kPicture] = Inside(ToPreview(out, outputArea_, outWidth_, outHeight_), outputArea_);
    return true;
}

void TEditFrm::ChoosePicture() {
    const QString start = settings_ ? settings_->SourceImgPath() : QString();
    const QStringList files = desktop_.ChooseOpenFiles(
        this, QStringLiteral("Open"), start,
        QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.PNG *.JPG *.JPEG *.BMP *.GIF)"));
    if (files.isEmpty()) return;
    const QString file = files.first();
    // The folder is remembered even when the file then fails to load.
    if (settings_) settings_->SetSourceImgPath(QFileInfo(file).absolutePath() + "/");
    // Checked before LoadPicture so a bad choice shows a message and leaves the current picture
    // valid.
    if (QImage(file).isNull()) {
        ShowMessage(kEditOpenFailedMessage);
        return;
    }
    // An empty rectangle places the new picture at its natural size, top-left.
    LoadPicture(file, {});
    KindChanged();
}

TRect TEditFrm::TextOutputSize() const {
    const QSize size = WaterMarkTextSize(text_, font_);
    // Only the size is used; callers add the position.
    return {0, 0, std::min(size.width(), outWidth_), std::min(size.height(), outHeight_)};
}

void TEditFrm::TextChanged() {
    // text_ follows the field even while updating_, so the stored text always matches what is
    // shown.
    text_ = edtText->text();
    if (updating_) return;
    if (fontUsable_) {
        const TRect size = TextOutputSize();
        // A changed text goes back to the output's top-left corner, at its new measured size.
        markRect_[kText] = size;
        itemRect_[kText] = Inside(ToPreview(size, outputArea_, outWidth_, outHeight_), outputArea_);
    }
    if (CurrentKind() == kText) {
        WaterMarkEditor->setGeometry(imgOutput->ToView(itemRect_[kText]));
        ApplyWaterMarkRules();
        ShowWaterMarkFields();
    }
    imgOutput->update();
}

void TEditFrm::ChooseFont() {
    const std::optional<QFont> font = desktop_.ChooseFont(this, font_.Font);
    if (!font) return;
    font_.Font = *font;
    // The colour is asked only after a font is chosen; cancelling it keeps the old colour.
    if (const std::optional<QColor> color = desktop_.ChooseColor(this, font_.Color)) font_.Color = *color;
    const double fit = std::max(double(outWidth_) / std::max(1, outputArea_.Width()),
                                double(outHeight_) / std::max(1, outputArea_.Height()));
    previewFont_ = font_.Font;
    if (font_.Font.pointSize() > 0)
        previewFont_.setPointSize(
            std::max(1, int(RoundHalfEven(font_.Font.pointSize() / std::max(fit, 1e-6)))));
    fontUsable_ = WaterMarkFontUsable(font_);
    TextChanged();
}

void TEditFrm::TransparencyChanged(int value) {
    {
        const QSignalBlocker block(trkTransparency);
        // Keeps the slider in step with the typed value without firing the slider's handler back.
        trkTransparency->setValue(value);
    }
    const TKind kind = CurrentKind();
    // With nothing to show, the value is not stored for that kind.
    if (!KindHasContent(kind)) return;
    transparency_[kind] = value;
    // The picture cache is only keyed on size, so it is cleared here to redo the opacity.
    if (kind == kPicture) pictureCache_ = QImage();
    imgOutput->update();
}

void TEditFrm::WaterMarkEditorMoved() {
    PlaceItemsFromEditor();
    ShowWaterMarkFields();
    imgOutput->update();
}

void TEditFrm::PlaceItemsFromEditor() {
    const TKind kind = CurrentKind();
    TRect bounds = imgOutput->ToBox(WaterMarkEditor->geometry(), outputArea_);
    if (!KindHasContent(kind)) {
        markRect_[kind] = {};
        return;
    }
    if (kind == kPicture) {
        itemRect_[kPicture] = bounds;
        markRect_[kPicture] = ToFrame(bounds, outputArea_, outWidth_, outHeight_);
    } else {
        // A text is only moved: its size is the text's own in the output.
        itemRect_[kText] = bounds;
        const TRect at = ToFrame(bounds, outputArea_, outWidth_, outHeight_);
        const TRect size = TextOutputSize();
        markRect_[kText] = {at.Left, at.Top, at.Left + size.Width(), at.Top + size.Height()};
    }
}

void TEditFrm::ShowWaterMarkFields() {
    const TRect r = markRect_[CurrentKind()];
    const bool was = updating_;
    updating_ = true;
    // The fields' ranges are set before their values so a new position is not cut by the old
    // maximum. Example: a 200-wide mark on a 1280-wide output allows Left 0…1080.
    const int hMax = std::max(0, outWidth_ - r.Width()), vMax = std::max(0, outHeight_ - r.Height());
    for (QSlider* s : {trkHorizontal, trkVertical}) {
        const QSignalBlocker block(s);
        s->setRange(0, s == trkHorizontal ? hMax : vMax);
    }
    for (QSpinBox* s : {edtHorizontal, edtVertical}) {
        const QSignalBlocker block(s);
        s->setMaximum(s == edtHorizontal ? hMax : vMax);
    }
    Put(trkHorizontal, r.Left);
    Put(trkVertical, r.Top);
    Put(edtHorizontal, r.Left);
    Put(edtVertical, r.Top);
    Put(edtImageWidth, r.Width());
    Put(edtImageHeight, r.Height());
    updating_ = was;
}

void TEditFrm::SetMarkRect(const TRect& rect) {
    const TKind kind = CurrentKind();
    markRect_[kind] = rect;
    itemRect_[kind] = Inside(ToPreview(rect, outputArea_, outWidth_, outHeight_), outputArea_);
    WaterMarkEditor->setGeometry(imgOutput->ToView(itemRect_[kind]));
    ShowWaterMarkFields();
    imgOutput->update();
}

void TEditFrm::PositionFieldChanged(bool horizontal) {
    QSpinBox* field = horizontal ? edtHorizontal : edtVertical;
    {
        const QSignalBlocker block(horizontal ? trkHorizontal : trkVertical);
        (horizontal ? trkHorizontal : trkVertical)->setValue(field->value());
    }
    if (updating_ || WaterMarkEditor->Dragging() || !chkWaterMark->isChecked()) return;
    const TKind kind = CurrentKind();
    if (!KindHasContent(kind)) return;
    TRect r = markRect_[kind];
    const int w = r.Width(), h = r.Height();
    // Only the position changes; width and height are kept.
    if (horizontal)
        r.Left = field->value(), r.Right = r.Left + w;
    else
        r.Top = field->value(), r.Bottom = r.Top + h;
    SetMarkRect(r);
}

void TEditFrm::SizeFieldChanged(bool horizontal) {
    if (updating_ || WaterMarkEditor->Dragging() || !chkWaterMark->isChecked() || CurrentKind() != kPicture ||
        !pictureValid_)
        return;
    TRect r = markRect_[kPicture];
    if (horizontal) {
        // A picture shrunk to a dot would vanish from the output without a trace.
        r.Right = r.Left + std::max(kMinPictureSide, edtImageWidth->value());
        // Past the right edge the rectangle gives way to the left.
        if (r.Right > outWidth_) r = {outWidth_ - r.Width(), r.Top, outWidth_, r.Bottom};
    } else {
        r.Bottom = r.Top + std::max(kMinPictureSide, edtImageHeight->value());
        if (r.Bottom > outHeight_) r = {r.Left, outHeight_ - r.Height(), r.Right, outHeight_};
    }
    // A new size would not be caught by the cache's size check only if the preview size stayed the
    // same, so it is cleared.
    pictureCache_ = QImage();
    SetMarkRect(r);
}

void TEditFrm::PaintOutput(QPainter& painter) {
    painter.drawImage(0, 0, preview_.OutputImage());
    if (!chkWaterMark->isChecked()) return;
    const TKind kind = CurrentKind();
    if (!KindHasContent(kind)) return;
    const TRect item = itemRect_[kind];
    painter.save();
    // The watermark is drawn only over the output area, never over the letterbox.
    painter.setClipRect(outputArea_.ToQRect());
    if (kind == kPicture) {
        // The picture is scaled once per size and opacity, not at every paint.
        if (pictureCache_.size() != item.ToQRect().size()) {
            QImage scaled =
                picture_.scaled(item.ToQRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage faded(scaled.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter p(&faded);
            // Example: transparency 30 is drawn at opacity 0.7.
            p.setOpacity((100 - transparency_[kPicture]) / 100.0);
            p.drawImage(0, 0, scaled);
            p.end();
            pictureCache_ = faded;
        }
        painter.drawImage(item.Left, item.Top, pictureCache_);
    } else if (fontUsable_) {
        // The text is drawn at the item's top-left with the font scaled to preview pixels.
        painter.translate(item.Left, item.Top);
        TWaterMarkFont shown = font_;
        shown.Font = previewFont_;
        DrawWaterMarkText(painter, text_, shown, 100 - transparency_[kText]);
    }
    painter.restore();
}

// ---------------------------------------------------------------- effects and previews

void TEditFrm::EffectsChanged() {
    PushSettings();
    Refresh();
}

void TEditFrm::ResetEffects() {
    // Flips are left as they are. The settings are pushed and redrawn once at the end, not per
    // control.
    updating_ = true;
    trkBrightness->setValue(0);
    trkContrast->setValue(0);
    trkSaturation->setValue(0);
    chkDeinterlace->setChecked(false);
    updating_ = false;
    EffectsChanged();
}

void TEditFrm::PushSettings() {
    // Holds a copy of every value preview_ draws with. Any change to these controls must be
    // followed by this call.
    TPreviewSettings s;
    s.InputPicture = inputPicture_;
    s.OutputArea = outputArea_;
    s.CropEnabled = cropOn_;
    s.CropRect = cropRect_;
    s.Brightness = trkBrightness->value();
    s.Contrast = trkContrast->value();
    s.Saturation = trkSaturation->value();
    s.FlipHorizontal = btnHFlip->isChecked();
    s.FlipVertical = btnVFlip->isChecked();
    preview_.SetSettings(s);
}

void TEditFrm::Refresh() {
    // While playing the next picture shows the change; paused or stopped, the worker draws the
    // saved picture again.
    if (!frm_.IsPlaying()) worker_->Pulse();
}

// ---------------------------------------------------------------- OK

void TEditFrm::WriteEntry() {
    entry_.CropEnabled = cropOn_;
    // With crop off, the old rectangles stay in the entry and only CropEnabled is cleared.
    if (cropOn_) {
        entry_.CropRect = cropRect_;
        entry_.CropPreviewRect = cropItem_;
    }
    TWaterMark& mark = entry_.WaterMark;
    const TKind kind = CurrentKind();
    // Each kind with content keeps its file or text, transparency and preview place. Kind and the
    // source-pixel Rect are set only for the selected kind.
    if (pictureValid_) {
        if (kind == kPicture) mark.Kind = 1;
        mark.PictureFile = pictureFile_;
        if (kind == kPicture) mark.Rect = ToSource(markRect_[kPicture]);
        mark.PictureTransparency = transparency_[kPicture];
        mark.PicturePreviewRect = itemRect_[kPicture];
    }
    if (!text_.trimmed().isEmpty()) {
        if (kind == kText) mark.Kind = 2;
        mark.Text = text_;
        mark.Font = font_;
        if (kind == kText) mark.Rect = ToSource(markRect_[kText]);
        mark.TextTransparency = transparency_[kText];
        mark.TextPreviewRect = itemRect_[kText];
    }
    RenderWaterMark();
    entry_.Saturation = trkSaturation->value();
    entry_.Contrast = trkContrast->value();
    entry_.Brightness = trkBrightness->value();
    entry_.FlipVertical = btnVFlip->isChecked();
    entry_.FlipHorizontal = btnHFlip->isChecked();
    entry_.AspectIndex = cbbAspect->currentIndex();
    // Deinterlacing is stored as 1 when checked and -1 when not.
    entry_.Deinterlace = chkDeinterlace->isChecked() ? 1 : -1;
}

void TEditFrm::RenderWaterMark() {
    TWaterMark& mark = entry_.WaterMark;
    // -1 stays unless an image is actually rendered, so a failed or unchecked watermark is not
    // applied to the conversion.
    entry_.WaterMarkKind = -1;
    if (!chkWaterMark->isChecked()) return;
    const TKind kind = CurrentKind();
    QString image;
    if (kind == kPicture && pictureValid_)
        image = mark.PictureImage =
            renderer_.RenderPicture(pictureFile_, markRect_[kPicture], 100 - transparency_[kPicture]);
    else if (kind == kText && !text_.trimmed().isEmpty() && fontUsable_)
        image = mark.TextImage =
            renderer_.RenderText(text_, font_, markRect_[kText], 100 - transparency_[kText]);
    else if (kind == kText)
        mark.TextImage.clear();
    if (!image.isEmpty()) {
        entry_.WaterMarkKind = kind == kPicture ? 1 : 2;
        return;
    }
    // A watermark the user asked for but that cannot be made must not vanish silently.
    const QString what = !KindHasContent(kind)           ? QStringLiteral("nothing was chosen")
                         : kind == kText && !fontUsable_ ? QStringLiteral("the font cannot be used")
                                                         : QStringLiteral("the image could not be written");
    LogError(QStringLiteral("The watermark was not made: %1").arg(what));
    ShowMessage(QStringLiteral("The watermark could not be made (%1); the file will be converted without it.")
                    .arg(what));
}
