#pragma once

#include <QRect>
#include <QSize>

struct AVFrame;

// Told by a video output when its drawing surface changed size.
class TVideoOutputListener {
public:
    virtual ~TVideoOutputListener() = default;
    virtual void VideoOutputResized(int width, int height) = 0;
};

// Where the player's pictures go. The hosting window owns it; the player keeps the picture
// queue, the timing, the fitting and the displayed-picture rectangle, the output only draws.
// The player calls Present/Clear on its play thread; implementations must be thread-safe.
// Stop the player before destroying its output.
class TVideoOutput {
public:
    virtual ~TVideoOutput() = default;

    // Shows picture (any pixel format) scaled into rect, in surface coordinates; the rest of
    // the surface is black. The picture is only borrowed for the call.
    virtual void Present(const AVFrame* picture, const QRect& rect) = 0;
    // Blanks the surface.
    virtual void Clear() = 0;
    // Current size of the drawing surface.
    virtual QSize SurfaceSize() const = 0;
    // A number identifying the surface in messages (0 when it has none).
    virtual unsigned SurfaceHandle() const { return 0; }
    virtual void SetListener(TVideoOutputListener* listener) = 0;
};
