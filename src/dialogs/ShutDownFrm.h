#pragma once

#include "dialogs/SkinDialog.h"

class IShutdownRequest;
class QLabel;
class QPushButton;
class QTimer;

// The countdown shown before the computer is shut down after a batch: thirty seconds, then the
// shutdown is requested. "Shut Down" requests it at once; "Cancel" and the title-bar close end
// the window with the result Rejected (Cancel). When the system refuses the request the window
// ends Rejected too, with Refused() set, so that the batch can say so and report.
class TShutDownFrm : public TSkinDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Information";
    static constexpr int CountdownSeconds = 30;

    TShutDownFrm(IShutdownRequest& shutdown, QWidget* parent = nullptr);

    // "Your computer will shut down after %d seconds."
    static QString CountdownText(int seconds);

    // One second of the countdown (the timer calls it).
    void Tick();
    int Ticks() const { return ticks_; }
    // True once the system answered the request with a refusal.
    bool Refused() const { return refused_; }

    QLabel* lblInfo = nullptr;
    QPushButton* btnShutDown = nullptr;
    QPushButton* btncancel = nullptr;
    QTimer* tmrCountdown = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RequestShutdown();
    void Answered(bool accepted);

    IShutdownRequest& shutdown_;
    int ticks_ = 0;
    bool requested_ = false;
    bool refused_ = false;
};
