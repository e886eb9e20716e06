#pragma once

#include <memory>

#include "dialogs/SkinDialog.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class TConversionRun;
class TFFEncoder;
class TFileListModel;
struct TBuilderSettings;

// A plain progress display for converting the checked entries of the list: one row per task with
// its state, the counters and an overall bar. Showing it starts the batch with a fresh encoder;
// "Stop" ends the running tasks (their outputs are finalised); at the end it shows the result and
// offers "Close". Open it modally and delete it after exec().
class TRunProgressDialog : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Converting";

    TRunProgressDialog(TFileListModel& list, const TBuilderSettings& settings, int threadCount,
                       QWidget* parent = nullptr);
    ~TRunProgressDialog() override;

    const TConversionRun& Run() const { return *run_; }
    bool Finished() const;

    QLabel* lblCounters = nullptr;
    QProgressBar* pbTotal = nullptr;
    QListWidget* lstTasks = nullptr;
    QLabel* lblResult = nullptr;
    QPushButton* btnStop = nullptr;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Start();
    void ShowRow(int row);
    void UpdateTotal();
    void Finish();

    TFileListModel& list_;
    std::unique_ptr<TFFEncoder> encoder_;
    std::unique_ptr<TConversionRun> run_;
    bool started_ = false;
    bool quitting_ = false;
};
