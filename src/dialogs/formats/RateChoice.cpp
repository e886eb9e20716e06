/*
 * Builds a rate-control panel: a mode combo box whose index is the mode, a quality slider with its
 * label, and a target size box and two-pass check box. The target box and check box are shown only
 * when the target mode is offered. SetChoice loads a setting, ShowMode enables only the controls
 * the current mode uses, and the getters read the values back. Every change of the combo index,
 * including one made by SetChoice, runs ShowMode and emits ModeChanged.
 */
#include "dialogs/formats/RateChoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "jobs/QualityTable.h"
#include "profiles/RateChoice.h"

namespace {

// Above this a "target size" is no longer a limit anyone has to fit.
constexpr int kMaxTargetMB = 100000;

}  // namespace

TRateChoice::TRateChoice(const QString& objectPrefix, bool withTarget, QWidget* parent) : QWidget(parent) {
    setObjectName(objectPrefix + "RateChoice");
    cbbRateMode = new QComboBox(this);
    cbbRateMode->setObjectName("cbb" + objectPrefix + "RateMode");
    cbbRateMode->setAccessibleName(objectPrefix + " rate control");
    cbbRateMode->addItems({"Bit rate", "Quality"});
    // Without a target, the combo holds two modes, so a third mode index is out of range for
    // SetChoice.
    if (withTarget) cbbRateMode->addItem("Target size");

    tbQuality = new QSlider(Qt::Horizontal, this);
    tbQuality->setObjectName("tb" + objectPrefix + "Quality");
    tbQuality->setAccessibleName(objectPrefix + " quality");
    tbQuality->setRange(kMinQuality, kMaxQuality);
    tbQuality->setPageStep(10);
    lblQuality = new QLabel(this);
    lblQuality->setObjectName("lbl" + objectPrefix + "Quality");
    // Reserves the width of one sample value's text, so the label keeps a fixed width as the
    // slider moves.
    lblQuality->setMinimumWidth(lblQuality->fontMetrics().horizontalAdvance(QualityText(88)));

    edtTargetSize = new QSpinBox(this);
    edtTargetSize->setObjectName("edt" + objectPrefix + "TargetSize");
    edtTargetSize->setAccessibleName("Target size in MB");
    edtTargetSize->setRange(1, kMaxTargetMB);
    edtTargetSize->setSuffix(" MB");
    edtTargetSize->setVisible(withTarget);

    chkTwoPass = new QCheckBox("Two passes", this);
    chkTwoPass->setObjectName("chk" + objectPrefix + "TwoPass");
    chkTwoPass->setToolTip("Encode twice for an even picture at the bit rate (slower)");
    chkTwoPass->setVisible(withTarget);

    auto* quality = new QHBoxLayout;
    quality->setContentsMargins(0, 0, 0, 0);
    quality->addWidget(tbQuality, 1);
    quality->addWidget(lblQuality);
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    top->addWidget(cbbRateMode, 1);
    top->addWidget(edtTargetSize);
    top->addWidget(chkTwoPass);
    body->addLayout(top);
    body->addLayout(quality);

    connect(tbQuality, &QSlider::valueChanged, this,
            [this](int value) { lblQuality->setText(QualityText(value)); });
    // currentIndexChanged passes the new index, which is emitted as the mode.
    connect(cbbRateMode, &QComboBox::currentIndexChanged, this, [this](int index) {
        ShowMode();
        emit ModeChanged(index);
    });
    // The starting state goes through SetChoice, so the label text and the enabled states come
    // from the same code as a later load.
    SetChoice(kRateByBitRate, kDefaultQuality, 0, false);
}

void TRateChoice::SetChoice(int mode, int quality, int targetMB, bool twoPass) {
    tbQuality->setValue(std::clamp(quality, kMinQuality, kMaxQuality));
    // Set explicitly because setValue does not emit valueChanged when the clamped value equals the
    // current one.
    lblQuality->setText(QualityText(tbQuality->value()));
    // An unset target starts at a size that fits most upload limits.
    edtTargetSize->setValue(targetMB > 0 ? targetMB : 20);
    chkTwoPass->setChecked(twoPass);
    // Any mode outside the combo falls back to bit rate. Without a target, for example, index 2 is
    // past the 2 items.
    const int index = mode >= 0 && mode < cbbRateMode->count() ? mode : kRateByBitRate;
    // setCurrentIndex emits nothing when the index does not change, so ShowMode is called directly
    // in that case.
    if (cbbRateMode->currentIndex() == index) ShowMode();
    cbbRateMode->setCurrentIndex(index);
}

int TRateChoice::Mode() const { return cbbRateMode->currentIndex(); }
int TRateChoice::Quality() const { return tbQuality->value(); }
int TRateChoice::TargetMB() const { return edtTargetSize->value(); }
bool TRateChoice::TwoPass() const { return chkTwoPass->isChecked(); }

void TRateChoice::ShowMode() {
    const int mode = Mode();
    // Quality is only editable in quality mode, and the target size only in target mode.
    tbQuality->setEnabled(mode == kRateByQuality);
    lblQuality->setEnabled(mode == kRateByQuality);
    edtTargetSize->setEnabled(mode == kRateByTargetSize);
    // A constant quality has no use for a second pass; a target size always takes one.
    chkTwoPass->setEnabled(mode == kRateByBitRate);
}
