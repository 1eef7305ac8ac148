#pragma once

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;

namespace vopa {

// A context that shares with Qt's global share context, and a surface to
// make it current on, so that textures can be made, filled and freed
// outside any widget's paint. GUI thread only.
class OpenGLOffScreenContext {
public:
    // The record is made even when the surface or the context fails (each
    // failure is logged); making it current then fails.
    static std::unique_ptr<OpenGLOffScreenContext> Create();
    ~OpenGLOffScreenContext();
    OpenGLOffScreenContext(const OpenGLOffScreenContext&) = delete;
    OpenGLOffScreenContext& operator=(const OpenGLOffScreenContext&) = delete;

    bool MakeCurrent();
    void DoneCurrent();

private:
    OpenGLOffScreenContext(std::unique_ptr<QOffscreenSurface> surface, std::unique_ptr<QOpenGLContext> context);

    // The context goes first.
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
};

}  // namespace vopa
