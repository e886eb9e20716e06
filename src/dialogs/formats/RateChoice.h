#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

// The advanced window's choice of how a stream's size is chosen: "Bit rate", "Quality" (a
// slider with its number, "Quality: 62 (good)") or, for the picture, "Target size" (a field in
// MB). The picture's choice also offers two passes at a bit rate. Shows and reads the choice;
// the window keeps it in the current settings.
class TRateChoice : public QWidget {
    Q_OBJECT
public:
    // withTarget: the picture's choice (target size and two passes); the sound's has neither.
    TRateChoice(const QString& objectPrefix, bool withTarget, QWidget* parent = nullptr);

    void SetChoice(int mode, int quality, int targetMB, bool twoPass);
    int Mode() const;
    int Quality() const;
    int TargetMB() const;
    bool TwoPass() const;

    QComboBox* cbbRateMode = nullptr;
    QSlider* tbQuality = nullptr;
    QLabel* lblQuality = nullptr;
    QSpinBox* edtTargetSize = nullptr;
    QCheckBox* chkTwoPass = nullptr;

signals:
    // The mode changed: the window enables the bit-rate box only for "Bit rate".
    void ModeChanged(int mode);

private:
    void ShowMode();
};
