#pragma once

// The engine shows live previews through this interface; the application installs a factory
// (its preview window) in the encoder component, so the engine itself stays free of windows.

#include <cstdint>
#include <functional>
#include <memory>

class QImage;

class IPreviewer {
public:
    virtual ~IPreviewer() = default;
    // Shows the picture with its time (µs); called on a job's thread, returns once the picture
    // is shown. false: the user closed the window, nothing was shown.
    virtual bool ShowBitmap(const QImage& bitmap, int64_t pts) = 0;
};

using TPreviewerFactory = std::function<std::unique_ptr<IPreviewer>()>;
