// The edit window's controls: the preview boxes with their editors, and the crop, watermark and
// effect pages.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "editing/AreaEditor.h"
#include "editing/edit/EditFrm.h"
#include "editing/edit/PreviewPair.h"
#include "editing/edit/PreviewPanel.h"
#include "playback/player/CustomPlayer.h"
#include "playback/widget/VideoWidget.h"
#include "profiles/ApplyOptions.h"
#include "widgets/SchemeFollower.h"
#include "widgets/SkinArt.h"
#include "widgets/SkinButton.h"
#include "widgets/ZorbinTrackbar.h"

namespace {

// The crop page's aspect choices, in the order cbbAspect lists them, so a combo index picks one of
// these four entries.
const QStringList kAspectNames = {"Any", "4:3", "16:9", "Keep Aspect Ratio"};

// A whole-number field from 0 to max, with a negative max taken as 0; with max 0 it can hold only
// 0 until its range is widened. Keyboard tracking off means valueChanged fires when typing is
// finished, not on each keystroke, so handlers see one value per edit.
QSpinBox* Spin(QWidget* parent, const char* name, const QString& accessible, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setAccessibleName(accessible);
    s->setRange(0, std::max(0, max));
    s->setKeyboardTracking(false);
    s->setMinimumWidth(78);
    return s;
}

// A horizontal slider with its object and accessible names; the caller's range may be empty, such
// as 0 to 0.
QSlider* Slider(QWidget* parent, const char* name, const QString& accessible, int min, int max) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setAccessibleName(accessible);
    s->setRange(min, max);
    return s;
}

// A label whose accessible name is its text without the padding around it.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAccessibleName(text.trimmed());
    return l;
}

// A button named and captioned as the window knows it.
template <typename Button>
Button* NewButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = new Button(caption, parent);
    b->setObjectName(name);
    // The visible caption keeps any padding it is given; only the accessible name is trimmed.
    b->setAccessibleName(caption.trimmed());
    return b;
}

// A page of the tab control and the grid its controls go into.
QGridLayout* NewPage(const char* name, QWidget*& page) {
    // The page has no parent here; the tab widget takes it over when it is added as a tab.
    page = new QWidget;
    page->setObjectName(name);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(14, 10, 14, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(7);
    return grid;
}

}  // namespace

// Builds the window top to bottom in one column: the two previews, the player strip, the edit
// pages, then the OK and Cancel row.
void TEditFrm::CreateControls() {
    QWidget* client = Client();
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(8);

    auto* previews = new TPreviewPair(client);
    previews->setObjectName("Previews");
    // Index 0 makes the input preview and 1 the output; each panel is kept in imgInput or
    // imgOutput, the parents of the two area editors below.
    for (int i = 0; i < 2; ++i) {
        const QString title = i == 0 ? QStringLiteral("Input Preview") : QStringLiteral("Output Preview");
        auto* label = Caption(title, previews);
        SetSchemeStyleSheet(label, QStringLiteral("font-weight: 600; color: #1f2937;"));  // the skin's ink
        auto* panel = new TPreviewPanel(QSize(kPreviewBoxWidth, kPreviewBoxHeight), previews);
        panel->setObjectName(i == 0 ? "imgInput" : "imgOutput");
        panel->setAccessibleName(title);
        // The area editors sit inside the panels, so each resize of a panel has them placed again
        // over its picture.
        panel->OnResize = [this] { PlaceEditors(); };
        previews->Set(i, label, panel);
        (i == 0 ? imgInput : imgOutput) = panel;
    }
    // The pictures take what room the window has; the pages below keep their size.
    column->addWidget(previews, 1);
    // InputImage returns a copy taken under the preview's lock, so painting never reads the image
    // while it is being redrawn.
    imgInput->Paint = [this](QPainter& p) { p.drawImage(0, 0, preview_.InputImage()); };
    imgOutput->Paint = [this](QPainter& p) { PaintOutput(p); };

    // The crop rectangle is edited over the input picture; mouse moves report a change only while
    // dragging, so hovering leaves the crop fields alone.
    CropEditor = new TAreaEditor(imgInput);
    CropEditor->setObjectName("CropEditor");
    CropEditor->setAccessibleName("Crop area");
    CropEditor->SetBorderFrameSize(kBorderFrameSize);
    CropEditor->OnMouseMove = [this](TAreaEditor* e, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        if (e->Dragging()) CropEditorMoved();
    };
    // The watermark rectangle lives on the output picture and starts hidden; like the crop editor
    // it reports only moves made while dragging.
    WaterMarkEditor = new TAreaEditor(imgOutput);
    WaterMarkEditor->setObjectName("WaterMarkEditor");
    WaterMarkEditor->setAccessibleName("Watermark area");
    WaterMarkEditor->SetBorderFrameSize(kBorderFrameSize);
    WaterMarkEditor->hide();
    WaterMarkEditor->OnMouseMove = [this](TAreaEditor* e, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        if (e->Dragging()) WaterMarkEditorMoved();
    };

    // The player strip: transport buttons, timeline, volume.
    perview_ = new TVideoWidget(client);
    // The video widget takes the preview box's size, starts hidden and is handed to frm_ as
    // Perview.
    perview_->setFixedSize(kPreviewBoxWidth, kPreviewBoxHeight);
    perview_->hide();
    frm_.Perview = perview_;
    auto* strip = new QHBoxLayout;
    strip->setSpacing(6);
    frm_.btnPlay = new TSkinButton("btnPlay", "Play", client);
    frm_.btnPlay->setObjectName("btnPlay");
    frm_.btnPause = new TSkinButton("btnPause", "Pause", client);
    frm_.btnPause->setObjectName("btnPause");
    frm_.btnStop = new TSkinButton("btnStop", "Stop", client);
    frm_.btnStop->setObjectName("btnStop");
    frm_.TrckVideo = new TZorbinTrackbar(client);
    frm_.TrckVideo->setObjectName("TrckVideo");
    frm_.TrckVideo->setAccessibleName("Timeline");
    frm_.TrckVideo->setFixedHeight(33);
    trkVolume = new TZorbinTrackbar(client);
    trkVolume->setObjectName("trkVolume");
    trkVolume->setAccessibleName("Volume");
    trkVolume->SetShowSegment(false);
    trkVolume->SetTransParent(true);
    // The volume starts at its maximum; positions from 0 to MaxAudioVolume are passed to the
    // player as they stand.
    trkVolume->SetMax(MaxAudioVolume);
    trkVolume->SetPosition(MaxAudioVolume);
    trkVolume->setFixedSize(110, 33);
    trkVolume->OnTickChange = [this](TZorbinTrackbar* t) {
        player_.SetAudioVolume(static_cast<int>(t->Position()));
    };
    // Keyboard moves share the handler, so arrow keys change the player's volume as dragging does.
    trkVolume->OnKeyMove = trkVolume->OnTickChange;
    // The position as a percentage of MaxAudioVolume, rounded to a whole number: MaxAudioVolume
    // reads "100 %", half of it "50 %".
    trkVolume->ValueText = [](int64_t volume) {
        return QStringLiteral("%1 %").arg(std::llround(100.0 * volume / MaxAudioVolume));
    };
    auto* volume = Caption("Volume", client);
    strip->addWidget(frm_.btnPlay);
    strip->addWidget(frm_.btnPause);
    strip->addWidget(frm_.btnStop);
    strip->addWidget(frm_.CreateTracksButton(client));
    // The timeline takes the strip's spare width.
    strip->addWidget(frm_.TrckVideo, 1);
    strip->addWidget(volume);
    strip->addWidget(trkVolume);
    column->addLayout(strip);
    // Called once the transport buttons, timeline and video widget are all assigned to frm_.
    frm_.WireControls();
    // Player errors are shown by their text alone; the caption argument is dropped.
    frm_.ShowError = [this](const QString&, const QString& text) { ShowMessage(text); };

    pgcEdit = new QTabWidget(client);
    pgcEdit->setObjectName("pgcEdit");
    pgcEdit->setAccessibleName("Edit pages");
    pgcEdit->addTab(CreateCropPage(), QStringLiteral("Crop   "));
    pgcEdit->addTab(CreateWaterMarkPage(), QStringLiteral("Watermark"));
    pgcEdit->addTab(CreateEffectPage(), QStringLiteral("Effect"));
    pgcEdit->setCurrentIndex(0);
    column->addWidget(pgcEdit);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton("OK", client);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", client);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setAccessibleName(b->text());
        b->setMinimumWidth(90);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    // The entry is written before accept() closes the dialog; Cancel rejects without writing
    // anything.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        WriteEntry();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Called after every control and layout exists.
    OpenAtNaturalSize();
}

// Builds the crop page: the aspect choice, four position and size fields starting at 0 to 0, and a
// reset button, each wired to its handler.
QWidget* TEditFrm::CreateCropPage() {
    QWidget* page = nullptr;
    QGridLayout* grid = NewPage("tsCrop", page);
    cbbAspect = new QComboBox(page);
    cbbAspect->setObjectName("cbbAspect");
    cbbAspect->setAccessibleName("Crop Aspect Ratio:");
    cbbAspect->addItems(kAspectNames);
    edtLeft = Spin(page, "edtLeft", "Left:", 0);
    edtTop = Spin(page, "edtTop", "Top:", 0);
    edtWidth = Spin(page, "edtWidth", "Width:", 0);
    edtHeight = Spin(page, "edtHeight", "Height:", 0);
    btnCropReset = NewButton<QPushButton>("Reset", "btnCropReset", page);
    btnCropReset->setAccessibleName("Reset crop");
    grid->addWidget(Caption("Crop Aspect Ratio:", page), 0, 0);
    grid->addWidget(cbbAspect, 0, 1, 1, 3);
    grid->addWidget(Caption("Left:", page), 1, 0);
    grid->addWidget(edtLeft, 1, 1);
    grid->addWidget(Caption("Top:", page), 1, 2);
    grid->addWidget(edtTop, 1, 3);
    grid->addWidget(Caption("Width:", page), 2, 0);
    grid->addWidget(edtWidth, 2, 1);
    grid->addWidget(Caption("Height:", page), 2, 2);
    grid->addWidget(edtHeight, 2, 3);
    grid->addWidget(btnCropReset, 3, 3);
    // Column 4 and row 4 stay empty and take the spare room, keeping the controls packed at the
    // top left.
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(4, 1);
    // which is copied into each lambda, so Left, Top, Width and Height report 0, 1, 2 and 3 to
    // CropFieldChanged.
    int which = 0;
    for (QSpinBox* field : {edtLeft, edtTop, edtWidth, edtHeight}) {
        connect(field, &QSpinBox::valueChanged, this, [this, which] { CropFieldChanged(which); });
        ++which;
    }
    connect(cbbAspect, &QComboBox::currentIndexChanged, this, &TEditFrm::AspectChanged);
    connect(btnCropReset, &QPushButton::clicked, this, &TEditFrm::ResetCrop);
    return page;
}

// Builds the watermark page: an on switch, an image or text choice with their picker buttons, and
// transparency, spacing and image size fields in a second column group.
QWidget* TEditFrm::CreateWaterMarkPage() {
    QWidget* page = nullptr;
    QGridLayout* grid = NewPage("tsWaterMark", page);
    chkWaterMark = NewButton<QCheckBox>("Startup Watermark", "chkWaterMark", page);
    rbImage = NewButton<QRadioButton>("Image ", "rbImage", page);
    rbText = NewButton<QRadioButton>("Text ", "rbText", page);
    rbImage->setChecked(true);
    edtImage = new QLineEdit(page);
    edtImage->setObjectName("edtImage");
    // The path cannot be typed in.
    edtImage->setReadOnly(true);
    btnImage = NewButton<QPushButton>("...", "btnImage", page);
    btnImage->setAccessibleName("Choose picture");
    btnImage->setFixedWidth(36);
    edtText = new QLineEdit(page);
    edtText->setObjectName("edtText");
    btnFont = NewButton<QPushButton>("Font", "btnFont", page);
    edtImage->setAccessibleName("Picture file");
    edtText->setAccessibleName("Text");

    // Transparency runs 0 to 100 on slider and field; the spacing sliders and fields and the image
    // size fields start at 0 to 0.
    trkTransparency = Slider(page, "trkTransparency", "Transparentcy:", 0, 100);
    edtTransparency = Spin(page, "edtTransparency", "Transparentcy:", 100);
    trkHorizontal = Slider(page, "trkHorizontal", "Horizontal space:", 0, 0);
    edtHorizontal = Spin(page, "edtHorizontal", "Horizontal space:", 0);
    trkVertical = Slider(page, "trkVertical", "Vertical space:", 0, 0);
    edtVertical = Spin(page, "edtVertical", "Vertical space:", 0);
    lblImageSize = Caption("ImageSize:", page);
    lblImageSize->setObjectName("lblImageSize");
    edtImageWidth = Spin(page, "edtImageWidth", "Image width", 0);
    lblX = Caption("X", page);
    lblX->setObjectName("lblX");
    edtImageHeight = Spin(page, "edtImageHeight", "Image height", 0);

    grid->addWidget(chkWaterMark, 0, 0, 1, 2);
    grid->addWidget(rbImage, 1, 0);
    grid->addWidget(edtImage, 1, 1, 1, 3);
    grid->addWidget(btnImage, 1, 4);
    grid->addWidget(rbText, 2, 0);
    grid->addWidget(edtText, 2, 1, 1, 3);
    grid->addWidget(btnFont, 2, 4);
    grid->addWidget(Caption("Transparency:", page), 0, 5);
    grid->addWidget(trkTransparency, 0, 6);
    grid->addWidget(edtTransparency, 0, 7);
    grid->addWidget(Caption("Horizontal space:", page), 1, 5);
    grid->addWidget(trkHorizontal, 1, 6);
    grid->addWidget(edtHorizontal, 1, 7);
    grid->addWidget(Caption("Vertical space:", page), 2, 5);
    grid->addWidget(trkVertical, 2, 6);
    grid->addWidget(edtVertical, 2, 7);
    auto* size = new QHBoxLayout;
    size->addWidget(lblImageSize);
    size->addWidget(edtImageWidth);
    size->addWidget(lblX);
    size->addWidget(edtImageHeight);
    size->addStretch(1);
    grid->addLayout(size, 3, 5, 1, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(6, 2);
    grid->setRowStretch(4, 1);

    // The output picture is repainted after the rules run, so the change shows at once.
    connect(chkWaterMark, &QCheckBox::toggled, this, [this] {
        ApplyWaterMarkRules();
        imgOutput->update();
    });
    // Switching the choice toggles both radio buttons, one off and one on; reacting only to on
    // calls KindChanged once per switch.
    connect(rbImage, &QRadioButton::toggled, this, [this](bool on) {
        if (on) KindChanged();
    });
    connect(rbText, &QRadioButton::toggled, this, [this](bool on) {
        if (on) KindChanged();
    });
    connect(btnImage, &QPushButton::clicked, this, &TEditFrm::ChoosePicture);
    connect(edtText, &QLineEdit::textChanged, this, &TEditFrm::TextChanged);
    connect(btnFont, &QPushButton::clicked, this, &TEditFrm::ChooseFont);
    // Sliders drive their fields one way: a slider move sets the field, and the field's
    // valueChanged is what reaches the handlers; field edits do not move the sliders here.
    connect(trkTransparency, &QSlider::valueChanged, edtTransparency, &QSpinBox::setValue);
    connect(edtTransparency, &QSpinBox::valueChanged, this, &TEditFrm::TransparencyChanged);
    connect(trkHorizontal, &QSlider::valueChanged, edtHorizontal, &QSpinBox::setValue);
    connect(trkVertical, &QSlider::valueChanged, edtVertical, &QSpinBox::setValue);
    // The bool names the axis: true for horizontal, false for vertical.
    connect(edtHorizontal, &QSpinBox::valueChanged, this, [this] { PositionFieldChanged(true); });
    connect(edtVertical, &QSpinBox::valueChanged, this, [this] { PositionFieldChanged(false); });
    // Likewise true for the width field, false for the height field.
    connect(edtImageWidth, &QSpinBox::valueChanged, this, [this] { SizeFieldChanged(true); });
    connect(edtImageHeight, &QSpinBox::valueChanged, this, [this] { SizeFieldChanged(false); });
    return page;
}

// Builds the effect page: three sliders from -100 to 100, each with a caption and value label, two
// flip buttons, deinterlacing and a reset.
QWidget* TEditFrm::CreateEffectPage() {
    QWidget* page = nullptr;
    QGridLayout* grid = NewPage("tsEffect", page);
    trkBrightness = Slider(page, "trkBrightness", "Brightness", -100, 100);
    trkContrast = Slider(page, "trkContrast", "Contrast", -100, 100);
    trkSaturation = Slider(page, "trkSaturation", "Saturation", -100, 100);
    int row = 0;
    // Rows follow this order; each caption is the slider's accessible name.
    for (QSlider* s : {trkBrightness, trkContrast, trkSaturation}) {
        s->setToolTip(QStringLiteral("0"));
        grid->addWidget(Caption(s->accessibleName(), page), row, 0);
        grid->addWidget(s, row, 1);
        auto* value = new QLabel(QStringLiteral("0"), page);
        value->setMinimumWidth(32);
        value->setAccessibleName(s->accessibleName() + " value");
        grid->addWidget(value, row, 2);
        // The tooltip and label always follow the slider, but EffectsChanged runs only while
        // updating_ is false, so values set by code update the display without calling it.
        connect(s, &QSlider::valueChanged, this, [this, s, value](int v) {
            s->setToolTip(QString::number(v));
            value->setText(QString::number(v));
            if (!updating_) EffectsChanged();
        });
        ++row;
    }
    btnHFlip = NewButton<QPushButton>("Horizontal Flip", "btnHFlip", page);
    btnVFlip = NewButton<QPushButton>("Vertical Flip", "btnVFlip", page);
    chkDeinterlace = NewButton<QCheckBox>("Deinterlacing", "chkDeinterlace", page);
    btnEffectReset = NewButton<QPushButton>("Reset", "btnEffectReset", page);
    // The flip buttons become checkable so they stay down and emit toggled like the checkbox; all
    // three use the same updating_ guard.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{btnHFlip, btnVFlip, chkDeinterlace}) {
        if (b != chkDeinterlace) b->setCheckable(true);
        connect(b, &QAbstractButton::toggled, this, [this] {
            if (!updating_) EffectsChanged();
        });
    }
    btnEffectReset->setAccessibleName("Reset effects");
    grid->addWidget(btnHFlip, 0, 3);
    grid->addWidget(btnVFlip, 1, 3);
    grid->addWidget(chkDeinterlace, 2, 3);
    grid->addWidget(btnEffectReset, 3, 3);
    // Column 1 holds the sliders: at least 300 pixels wide, taking all spare width.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(1, 300);
    grid->setRowStretch(4, 1);
    connect(btnEffectReset, &QPushButton::clicked, this, &TEditFrm::ResetEffects);
    return page;
}
