#pragma once

// Asks the system to power off. The conversion run holds one behind this interface so that
// tests can put a recorder in its place: no test may ever power the machine off.
class IShutdownRequest {
public:
    virtual ~IShutdownRequest() = default;
    // True when the request was handed to the system.
    virtual bool RequestShutdown() = 0;
};

// The real request: an orderly power-off through systemd (not forced, so inhibitors and
// unsaved work in other programs are respected).
class TSystemShutdown : public IShutdownRequest {
public:
    bool RequestShutdown() override;
};
