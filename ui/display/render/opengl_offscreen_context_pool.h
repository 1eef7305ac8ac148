#pragma once

#include "base/task/object_pool.h"
#include "ui/display/render/opengl_offscreen_context.h"

namespace vopa {

// The process's off-screen contexts, lent one at a time to whoever creates,
// fills or frees textures. Lives until the application object goes.
class OpenGLOffScreenContextPool {
public:
    // Current on the calling thread while the handle lives; its end calls
    // doneCurrent and returns the context.
    class CurrentContext {
    public:
        explicit CurrentContext(ObjectPool<OpenGLOffScreenContext>::Handle context);
        ~CurrentContext();
        CurrentContext(const CurrentContext&) = delete;
        CurrentContext& operator=(const CurrentContext&) = delete;

        // False when no context could be made current: do no GL work then.
        explicit operator bool() const { return current_; }

    private:
        ObjectPool<OpenGLOffScreenContext>::Handle context_;
        bool current_ = false;
    };

    static OpenGLOffScreenContextPool& Instance();

    // Returned as made, never moved.
    CurrentContext MakeCurrent();

private:
    OpenGLOffScreenContextPool();

    ObjectPool<OpenGLOffScreenContext> contexts_;
};

}  // namespace vopa
