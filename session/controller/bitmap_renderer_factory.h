#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "media/bitmap_buffer.h"
#include "ui/display/render/bitmap_renderer.h"
#include "ui/display/render/texture_storage_pool.h"

namespace vopa {

class LogComponent;
class Preferences;
class ThreadRunner;

// Turns a session's decoded frames into frames its renderers draw: a 32-bit
// copy in process memory for the software renderer (made on the decoding
// thread), or a pooled texture storage holding the frame for the OpenGL
// renderer (on the GUI thread). The kind is chosen once, at construction.
class BitmapRendererFactory {
public:
    enum class Kind : int32_t { kSoftware = 1, kOpenGL = 2 };
    using TexturePoolMaker = std::function<std::unique_ptr<TextureStoragePool>(const std::shared_ptr<LogComponent>&)>;

    // Makes OpenGLTexturePool, for windows that draw with OpenGL.
    static TexturePoolMaker OpenGLTexturePools();

    // Software rendering when the preferences ask for it or when there is no
    // way to make texture pools; the pool is made with the first frame.
    // Frames are delivered on `runner`, the GUI thread's.
    BitmapRendererFactory(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                          const Preferences& preferences, TexturePoolMaker makeTexturePool = {});
    ~BitmapRendererFactory();
    BitmapRendererFactory(const BitmapRendererFactory&) = delete;
    BitmapRendererFactory& operator=(const BitmapRendererFactory&) = delete;

    Kind RendererKind() const { return kind_; }
    const std::shared_ptr<LogComponent>& log() const { return log_; }
    // A renderer of this factory's kind, for a window to embed.
    std::unique_ptr<BitmapRenderer> CreateRenderer(const std::shared_ptr<LogComponent>& parentLog) const;

    // On the thread that reports decoded frames. A frame still on its way to
    // the runner when the factory goes is dropped.
    void OnFrame(BitmapBuffer frame);

private:
    void DeliverFrame(const BitmapBuffer& frame);
    // Frames that media cannot convert to 32 bits are dropped, with one
    // warning per pixel format.
    void WarnOnceUnconvertible(PixelFormat format);

    const Kind kind_;
    const TexturePoolMaker makeTexturePool_;
    std::unique_ptr<TextureStoragePool> texturePool_;
    signals::signal<void(BitmapBuffer)> input_;
    SignalConnections connections_;
    std::atomic<uint64_t> warnedFormats_{0};  // a bit per pixel-format code

public:
    // The source frame and the frame to draw, on the runner's thread.
    signals::signal<void(BitmapBuffer, BitmapBuffer)> FrameReady;

private:
    const std::shared_ptr<LogComponent> log_;
};

}  // namespace vopa
