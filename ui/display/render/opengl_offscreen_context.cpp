/*
 * Pairs an off-screen surface with a GL context that shares textures with Qt's global share
 * context. Create logs a failed step and still returns an object, so callers learn of the failure
 * from the result of MakeCurrent, which they must check before any GL work. DoneCurrent ends what
 * a successful MakeCurrent began.
 */
#include "ui/display/render/opengl_offscreen_context.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include "base/logging/log.h"
#include "ui/display/render/opengl_log.h"

namespace vopa {

std::unique_ptr<OpenGLOffScreenContext> OpenGLOffScreenContext::Create() {
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(QSurfaceFormat::defaultFormat());
    surface->create();
    if (!surface->isValid()) VOPA_LOG_ERROR(OpenGLLog(), "Could not create offscreen surface");
    auto context = std::make_unique<QOpenGLContext>();
    // Sharing is settled when the context is created, so this must come before create().
    context->setShareContext(QOpenGLContext::globalShareContext());
    if (!context->create()) VOPA_LOG_ERROR(OpenGLLog(), "Could not create texture main context!");
    return std::unique_ptr<OpenGLOffScreenContext>(new OpenGLOffScreenContext(std::move(surface), std::move(context)));
}

OpenGLOffScreenContext::OpenGLOffScreenContext(std::unique_ptr<QOffscreenSurface> surface,
                                               std::unique_ptr<QOpenGLContext> context)
    : surface_(std::move(surface)), context_(std::move(context)) {}

OpenGLOffScreenContext::~OpenGLOffScreenContext() = default;

bool OpenGLOffScreenContext::MakeCurrent() { return context_->isValid() && context_->makeCurrent(surface_.get()); }

void OpenGLOffScreenContext::DoneCurrent() { context_->doneCurrent(); }

}  // namespace vopa
