/*
 * Reuses GPU texture storages between frames and hands each one out behind a shared wrapper that
 * gives it back on destruction. HoldFrame checks the pixel format, gets a storage from GetStorage
 * and parks the frame in it as pending content; nothing is uploaded here. Either failure returns
 * null, and WarnOnce keeps a bad stream from logging on every frame.
 */
#include "ui/display/render/opengl_texture_pool.h"

#include <utility>

#include "base/logging/log.h"

namespace vopa {

OpenGLTexturePool::PoolStorage::PoolStorage(ObjectPool<OpenGLTextureBitmapStorage>::Handle handle)
    : handle_(std::move(handle)) {}

// The body runs before handle_ is destroyed, so the pending frame is dropped before the storage
// goes back to the pool.
OpenGLTexturePool::PoolStorage::~PoolStorage() { handle_->ClearPending(); }

OpenGLTexturePool::OpenGLTexturePool(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("ogl_tp")) {}

OpenGLTexturePool::~OpenGLTexturePool() = default;

// Each pass either returns a match or destroys one idle storage, so the loop ends with a match or
// an empty pool.
std::shared_ptr<OpenGLTexturePool::PoolStorage> OpenGLTexturePool::GetStorage(PixelFormat format, Size size) {
    for (;;) {
        auto idle = pool_.Acquire();
        if (!idle) break;
        if (idle->GetPixelFormat() == format && idle->GetSize() == size) {
            return std::make_shared<PoolStorage>(std::move(idle));
        }
        // The stream changed; this one will not be asked for again.
        idle.Destroy();
    }
    auto made = OpenGLTextureBitmapStorage::Create(format, size);
    if (!made) return nullptr;
    ++made_;
    return std::make_shared<PoolStorage>(pool_.Adopt(std::move(made)));
}

std::shared_ptr<BitmapStorageInterface> OpenGLTexturePool::HoldFrame(const BitmapBuffer& frame) {
    const PixelFormat format = frame.storage()->GetPixelFormat();
    if (!OpenGLTextureBitmapStorage::CanHold(format)) {
        WarnOnce(kUnknownFormat, format);
        return nullptr;
    }
    // The size is that of the frame's rectangle, which may differ from that of its storage.
    auto storage = GetStorage(format, {frame.rect.width, frame.rect.height});
    if (!storage) {
        WarnOnce(kNoTexture, format);
        return nullptr;
    }
    storage->textures().SetPending(frame);
    return storage;
}

void OpenGLTexturePool::WarnOnce(Failure failure, PixelFormat format) {
    // Each failure kind has its own bit, so one kind does not silence the other.
    if (warned_ & failure) return;
    warned_ |= failure;
    if (failure == kUnknownFormat) {
        VOPA_LOG_WARN(log_, "No textures for frames of pixel format {}; the last picture stays",
                      static_cast<int32_t>(format));
    } else {
        VOPA_LOG_WARN(log_, "Could not create textures for a frame of pixel format {}; the last picture stays",
                      static_cast<int32_t>(format));
    }
}

}  // namespace vopa
