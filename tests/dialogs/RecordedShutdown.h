#pragma once

// Stands in for the power-off a batch or the countdown may ask for: counted, never done, and
// answered as the test says: at once, or later with Answer() as the system would.
#include <utility>

#include "dialogs/ShutdownRequest.h"

class TRecordedShutdown : public IShutdownRequest {
public:
    explicit TRecordedShutdown(bool succeeds = true, bool answersLater = false)
        : succeeds_(succeeds), answersLater_(answersLater) {}
    void RequestShutdown(TAnswer answered) override {
        ++Requests;
        if (answersLater_)
            pending_ = std::move(answered);
        else
            answered(succeeds_);
    }
    // Gives the answer held back (answersLater); false when none is waiting.
    bool Answer() {
        if (!pending_) return false;
        const TAnswer answer = std::exchange(pending_, TAnswer());
        answer(succeeds_);
        return true;
    }
    bool Waiting() const { return static_cast<bool>(pending_); }
    int Requests = 0;

private:
    bool succeeds_;
    bool answersLater_;
    TAnswer pending_;
};
