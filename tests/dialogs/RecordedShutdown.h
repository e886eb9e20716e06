#pragma once

// Stands in for the power-off a batch or the countdown may ask for: counted, never done, and
// answered as the test says.
#include "dialogs/ShutdownRequest.h"

class TRecordedShutdown : public IShutdownRequest {
public:
    explicit TRecordedShutdown(bool succeeds = true) : succeeds_(succeeds) {}
    bool RequestShutdown() override {
        ++Requests;
        return succeeds_;
    }
    int Requests = 0;

private:
    bool succeeds_;
};
