/*
 * Lends out off-screen contexts as scoped handles. Instance builds the pool on first use,
 * MakeCurrent acquires a context from it, and the CurrentContext returned binds that context until
 * its own destruction.
 */
#include "ui/display/render/opengl_offscreen_context_pool.h"

#include <QCoreApplication>

#include <memory>
#include <utility>

namespace vopa {
namespace {

std::unique_ptr<OpenGLOffScreenContextPool>& TheInstance() {
    static std::unique_ptr<OpenGLOffScreenContextPool> pool;
    return pool;
}

}  // namespace

OpenGLOffScreenContextPool::CurrentContext::CurrentContext(ObjectPool<OpenGLOffScreenContext>::Handle context)
    : context_(std::move(context)), current_(context_ && context_->MakeCurrent()) {}

OpenGLOffScreenContextPool::CurrentContext::~CurrentContext() {
    // Members are destroyed after this body, so the context is no longer current when its handle
    // goes back to the pool.
    if (current_) context_->DoneCurrent();
}

OpenGLOffScreenContextPool& OpenGLOffScreenContextPool::Instance() {
    auto& pool = TheInstance();
    if (!pool) {
        pool.reset(new OpenGLOffScreenContextPool);
        // Contexts must go while the application's platform still lives.
        qAddPostRoutine([] { TheInstance().reset(); });
    }
    return *pool;
}

OpenGLOffScreenContextPool::OpenGLOffScreenContextPool() : contexts_(&OpenGLOffScreenContext::Create) {}

OpenGLOffScreenContextPool::CurrentContext OpenGLOffScreenContextPool::MakeCurrent() {
    return CurrentContext(contexts_.Acquire());
}

}  // namespace vopa
