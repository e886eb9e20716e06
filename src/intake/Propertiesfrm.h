#pragma once

#include <memory>

#include "dialogs/SkinDialog.h"

class QLineEdit;
class TOffThreadWork;
class QPushButton;
struct TFileOption;

// "Properties": the source facts of one list entry, read again from its file when shown. Nothing
// of the entry is changed. For a merge group the name is the group's output, the facts those of
// its first member (whose source the group carries). The file is read off the window thread (a
// large file or a slow disk must not freeze the program); its fields say so until the facts are
// known, and closing the window gives up the reading.
class TPropertiesfrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Properties";
    static constexpr int ClientWidth = 466;
    static constexpr int ClientHeight = 301;

    // What the media fields show while the file is being read.
    static constexpr const char* ReadingText = "Reading...";

    TPropertiesfrm(const TFileOption& target, bool mergeGroup, QWidget* parent = nullptr);
    ~TPropertiesfrm() override;

    // Fills the fields from the entry and starts reading its file (the show step; showing runs
    // it once).
    void ShowFacts();
    // The file's facts are shown (or the first texts stay, when it could not be read).
    bool FactsKnown() const { return factsKnown_; }

    // Values of the fields.
    QLineEdit* edtFileName = nullptr;
    QLineEdit* edtLength = nullptr;
    QLineEdit* edtResolution = nullptr;
    QLineEdit* edtVideoBitRate = nullptr;
    QLineEdit* edtFrameRate = nullptr;
    QLineEdit* edtChannel = nullptr;
    QLineEdit* edtAudioBitRate = nullptr;
    QLineEdit* edtSampleRate = nullptr;
    QPushButton* btnok = nullptr;

signals:
    // The reading of the file has ended and the fields show what it gave.
    void factsShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QList<QLineEdit*> MediaFields() const;

    const TFileOption& target_;
    const bool mergeGroup_;
    bool shown_ = false;
    bool factsKnown_ = false;
    std::unique_ptr<TOffThreadWork> reading_;
};
