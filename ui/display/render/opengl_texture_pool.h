#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/task/object_pool.h"
#include "ui/display/render/opengl_texture_bitmap_storage.h"
#include "ui/display/render/texture_storage_pool.h"

namespace vopa {

class LogComponent;

// Texture storages reused from frame to frame: the same format and size
// takes an idle storage, and idle storages of another format or size are
// destroyed as they come up. One per renderer factory; GUI thread only.
class OpenGLTexturePool final : public TextureStoragePool {
public:
    // What the pool hands out: one pooled storage, given back when the last
    // frame holding it goes. Its pending frame goes with it, so an unshown
    // storage keeps no decoded picture alive.
    class PoolStorage final : public BitmapStorageInterface {
    public:
        explicit PoolStorage(ObjectPool<OpenGLTextureBitmapStorage>::Handle handle);
        ~PoolStorage() override;

        Size GetSize() const override { return handle_->GetSize(); }
        PixelFormat GetPixelFormat() const override { return handle_->GetPixelFormat(); }
        OpenGLTextureBitmapStorage& textures() const { return *handle_; }

    private:
        ObjectPool<OpenGLTextureBitmapStorage>::Handle handle_;
    };

    explicit OpenGLTexturePool(const std::shared_ptr<LogComponent>& parentLog);
    ~OpenGLTexturePool() override;

    // An idle storage of that format and size, else a new one; none for
    // formats without textures or when a texture cannot be made.
    std::shared_ptr<PoolStorage> GetStorage(PixelFormat format, Size size);
    std::shared_ptr<BitmapStorageInterface> HoldFrame(const BitmapBuffer& frame) override;

    int storagesMade() const { return made_; }

private:
    enum Failure : uint32_t { kUnknownFormat = 1, kNoTexture = 2 };
    void WarnOnce(Failure failure, PixelFormat format);

    const std::shared_ptr<LogComponent> log_;
    ObjectPool<OpenGLTextureBitmapStorage> pool_;
    int made_ = 0;
    uint32_t warned_ = 0;
};

}  // namespace vopa
