/*
 * Chooses software or OpenGL drawing once, at construction, and prepares frames to suit. OnFrame
 * takes a frame in, converts it to 32-bit RGBA if it is to be drawn in software, and passes it
 * through the asynchronous signal input_ to DeliverFrame. That raises FrameReady with the frame
 * and its drawable form: the same buffer in software, one from the texture pool otherwise.
 */
#include "session/controller/bitmap_renderer_factory.h"

#include <array>
#include <utility>

#include "base/logging/log.h"
#include "contacts/preferences.h"
#include "media/allocated_memory_backed_frame.h"
#include "media/convert_pixels.h"
#include "ui/display/render/opengl_renderer.h"
#include "ui/display/render/opengl_texture_pool.h"
#include "ui/display/render/software_renderer.h"

namespace vopa {
namespace {

BitmapRendererFactory::Kind ChooseKind(const Preferences& preferences, bool canMakeTexturePools) {
    if (preferences.ShouldUseSoftwareRenderer() || !canMakeTexturePools) return BitmapRendererFactory::Kind::kSoftware;
    return BitmapRendererFactory::Kind::kOpenGL;
}

}  // namespace

// kind_ tests the pool maker before it is moved away. Initializers run in the order the class
// declares its members, so kind_ has to be declared before makeTexturePool_.
BitmapRendererFactory::BitmapRendererFactory(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                                             const Preferences& preferences, TexturePoolMaker makeTexturePool)
    : kind_(ChooseKind(preferences, static_cast<bool>(makeTexturePool))),
      makeTexturePool_(std::move(makeTexturePool)),
      connections_("br", runner),
      log_(parentLog->CreateChild("brf")) {
    // Tests the member, since the parameter has been moved from by now.
    if (!makeTexturePool_) VOPA_LOG_INFO(log_, "No texture pools here: frames are drawn in software");
    connections_.ConnectAsync(input_, [this](const BitmapBuffer& frame) { DeliverFrame(frame); });
}

BitmapRendererFactory::~BitmapRendererFactory() = default;

BitmapRendererFactory::TexturePoolMaker BitmapRendererFactory::OpenGLTexturePools() {
    return [](const std::shared_ptr<LogComponent>& log) { return std::make_unique<OpenGLTexturePool>(log); };
}

std::unique_ptr<BitmapRenderer> BitmapRendererFactory::CreateRenderer(
    const std::shared_ptr<LogComponent>& parentLog) const {
    if (kind_ == Kind::kSoftware) return std::make_unique<SoftwareRenderer>(parentLog);
    return std::make_unique<OpenGLRenderer>(parentLog);
}

void BitmapRendererFactory::OnFrame(BitmapBuffer frame) {
    if (!frame.storage()) return;
    if (kind_ != Kind::kSoftware) {
        input_(std::move(frame));
        return;
    }
    const PixelFormat format = frame.storage()->GetPixelFormat();
    if (!CanConvertPixels(format, PixelFormat::k32BitRGBA)) {
        WarnOnceUnconvertible(format);
        return;
    }
    const Rect& source = frame.rect;
    auto storage = AllocatedMemoryBackedFrame::Create(PixelFormat::k32BitRGBA, {source.width, source.height}, {});
    if (!storage) return;
    BitmapBuffer converted(std::move(storage));
    converted.colorspace = frame.colorspace;
    // The frame's rectangle lands at the new storage's origin.
    const std::array<Rect, 1> region{source};
    // A source rectangle at (16, 8) is shifted by (-16, -8) and so starts at (0, 0).
    ConvertPixels(converted, frame, region, {-source.x, -source.y});
    input_(std::move(converted));
}

void BitmapRendererFactory::WarnOnceUnconvertible(PixelFormat format) {
    const auto code = static_cast<uint32_t>(format);
    // Each format code below 64 has its own bit. Shifting by 64 or more is undefined, so larger
    // codes get no bit and warn every time.
    const uint64_t bit = code < 64 ? uint64_t{1} << code : 0;
    // fetch_or sets the bit and returns the old mask in one step, so of two threads with the same
    // format only one logs.
    if (bit != 0 && (warnedFormats_.fetch_or(bit) & bit) != 0) return;
    VOPA_LOG_WARN(log_, "Frames of pixel format {} cannot be drawn in software", static_cast<int32_t>(format));
}

void BitmapRendererFactory::DeliverFrame(const BitmapBuffer& frame) {
    if (kind_ == Kind::kSoftware) {
        FrameReady(frame, frame);
        return;
    }
    // Made by the first frame that needs it, so software drawing never creates a pool.
    if (!texturePool_) texturePool_ = makeTexturePool_(log_);
    auto storage = texturePool_->HoldFrame(frame);
    // The pool says why once; the window keeps its last picture.
    if (!storage) return;
    BitmapBuffer renderable(std::move(storage));
    // The new buffer is built from the storage alone, so these properties are carried over by
    // hand.
    renderable.scale = frame.scale;
    renderable.colorspace = frame.colorspace;
    FrameReady(frame, renderable);
}

}  // namespace vopa
