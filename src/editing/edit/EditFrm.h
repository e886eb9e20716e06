#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "dialogs/SkinDialog.h"
#include "editing/edit/EditPreview.h"
#include "profiles/FileOption.h"
#include "widgets/PlayerFrm.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class IDesktopServices;
class IWaterMarkRenderer;
class TAreaEditor;
class TCustomPlayer;
class TPreviewPanel;
class TProgramSettings;
class TRenderWorker;
class TVideoWidget;
class TZorbinTrackbar;

inline const QString kEditNotVideoMessage = QStringLiteral("Please make sure your choice is a valid video.");
inline const QString kEditOpenFailedMessage = QStringLiteral("Failed to open the file!");

// The edit window: crop, watermark, brightness/contrast/saturation, flips and deinterlacing of
// one list entry, with live input and output previews drawn from the player's frame hook. OK
// writes the settings into the entry and renders the watermark images; Cancel leaves it as it
// was. Open it modally with exec() and delete it afterwards.
class TEditFrm : public TSkinDialog {
    Q_OBJECT
public:
    // Edits entry, playing it through the main window's player and rendering watermarks with
    // its renderer (both outlive the window); dialogs go through desktop; settings (may be null)
    // remembers the picture folder.
    TEditFrm(TFileOption& entry, TCustomPlayer& player, IWaterMarkRenderer& renderer,
             IDesktopServices& desktop, TProgramSettings* settings, QWidget* parent = nullptr);
    ~TEditFrm() override;

    // False for an entry without a picture size ("0x0"): the opener refuses with kEditNotVideoMessage.
    static bool CanEdit(const TFileOption& entry);

    // Opens the entry's file in the player (done when the window is first shown); false when it
    // cannot be played: the window stays usable for the settings but shows no pictures.
    bool OpenEntry();

    // User messages (information box); tests replace it.
    std::function<void(const QString& text)> ShowMessage;

    TEditPreview& Preview() { return preview_; }
    TPlayerFrm& PlayerBase() { return frm_; }

    // Controls, named as the window knows them.
    TPreviewPanel* imgInput = nullptr;
    TPreviewPanel* imgOutput = nullptr;
    TAreaEditor* CropEditor = nullptr;
    TAreaEditor* WaterMarkEditor = nullptr;
    TZorbinTrackbar* trkVolume = nullptr;
    QTabWidget* pgcEdit = nullptr;
    // "Crop   "
    QComboBox* cbbAspect = nullptr;
    QSpinBox* edtLeft = nullptr;
    QSpinBox* edtTop = nullptr;
    QSpinBox* edtWidth = nullptr;
    QSpinBox* edtHeight = nullptr;
    QPushButton* btnCropReset = nullptr;
    // "Watermark"
    QCheckBox* chkWaterMark = nullptr;
    QRadioButton* rbImage = nullptr;
    QRadioButton* rbText = nullptr;
    QLineEdit* edtImage = nullptr;
    QPushButton* btnImage = nullptr;
    QLineEdit* edtText = nullptr;
    QPushButton* btnFont = nullptr;
    QSlider* trkTransparency = nullptr;
    QSpinBox* edtTransparency = nullptr;
    QSlider* trkHorizontal = nullptr;
    QSpinBox* edtHorizontal = nullptr;
    QSlider* trkVertical = nullptr;
    QSpinBox* edtVertical = nullptr;
    QLabel* lblImageSize = nullptr;
    QSpinBox* edtImageWidth = nullptr;
    QLabel* lblX = nullptr;
    QSpinBox* edtImageHeight = nullptr;
    // "Effect"
    QSlider* trkBrightness = nullptr;
    QSlider* trkContrast = nullptr;
    QSlider* trkSaturation = nullptr;
    QPushButton* btnHFlip = nullptr;
    QPushButton* btnVFlip = nullptr;
    QCheckBox* chkDeinterlace = nullptr;
    QPushButton* btnEffectReset = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Window state the tests read.
    bool CropOn() const { return cropOn_; }
    const TRect& CropRect() const { return cropRect_; }
    TRect WaterMarkRect() const { return markRect_[CurrentKind()]; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum TKind { kPicture = 0, kText = 1 };
    // Width of the editors' frames, in preview pixels; it also sets their smallest side.
    static constexpr int kBorderFrameSize = 3;
    static int MinSide();

    void CreateControls();
    QWidget* CreateCropPage();
    QWidget* CreateWaterMarkPage();
    QWidget* CreateEffectPage();
    void Restore();
    void AttachPlayer();
    void Shutdown();

    // Crop
    void CropEditorMoved();
    void CropFieldChanged(int which);
    void AspectChanged(int index);
    void ResetCrop();
    void ShowCropFields();
    void SetCropItem(const TRect& item);
    // Puts both editors on their panels at the panels' present scale.
    void PlaceEditors();
    // Watermark
    TKind CurrentKind() const;
    bool KindHasContent(TKind kind) const;
    void ApplyWaterMarkRules();
    void KindChanged();
    void ChoosePicture();
    bool LoadPicture(const QString& file, const TRect& outputRect);
    void TextChanged();
    void ChooseFont();
    void TransparencyChanged(int value);
    void WaterMarkEditorMoved();
    void PlaceItemsFromEditor();
    void PositionFieldChanged(bool horizontal);
    void SizeFieldChanged(bool horizontal);
    void SetMarkRect(const TRect& rect);
    // The entry keeps the watermark rectangle in source pixels; the window works in output pixels.
    TRect ToOutput(const TRect& source) const;
    TRect ToSource(const TRect& output) const;
    void ShowWaterMarkFields();
    TRect TextOutputSize() const;
    void PaintOutput(class QPainter& painter);
    // Effects
    void EffectsChanged();
    void ResetEffects();
    // Previews
    void PushSettings();
    void Refresh();
    void PreviewReady();
    // OK
    void WriteEntry();
    void RenderWaterMark();

    TFileOption& entry_;
    TCustomPlayer& player_;
    IWaterMarkRenderer& renderer_;
    IDesktopServices& desktop_;
    TProgramSettings* settings_;
    TPlayerFrm frm_;
    TVideoWidget* perview_ = nullptr;  // the player's own panel, hidden: the previews show the pictures
    TEditPreview preview_;
    std::unique_ptr<TRenderWorker> worker_;
    std::atomic<bool> closing_{false};  // read by the frame hook
    bool shutDown_ = false;
    bool opened_ = false;
    bool updating_ = false;  // the window writes controls itself: their handlers do nothing

    int width_ = 0, height_ = 0;        // source frame
    int outWidth_ = 0, outHeight_ = 0;  // output frame
    TRect inputPicture_;                // source fitted into the input box
    TRect outputArea_;                  // output fitted into the output box
    bool cropOn_ = false;
    TRect cropRect_;  // source pixels
    TRect cropItem_;  // the crop editor, in box pixels

    QString pictureFile_;
    bool pictureValid_ = false;
    QImage picture_;       // as loaded
    QImage pictureCache_;  // scaled to the item's size
    QString text_;
    TWaterMarkFont font_;
    QFont previewFont_;
    bool fontUsable_ = true;
    TRect itemRect_[2];  // preview items (preview coordinates)
    TRect markRect_[2];  // the same in output pixels (the entry keeps source pixels)
    int transparency_[2] = {0, 0};
};
