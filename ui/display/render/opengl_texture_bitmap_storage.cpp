/*
 * Keeps a frame's Y, U and V planes in three single-channel textures and fills them from process
 * memory on demand. Creating and destroying textures borrows a context from the off-screen pool,
 * while uploading makes none current: the caller of UploadPending needs a current context that can
 * use these textures. ShapeOf decides sample width and chroma size for both creation and upload,
 * so the two agree on the layout.
 */
#include "ui/display/render/opengl_texture_bitmap_storage.h"

#include <QOpenGLPixelTransferOptions>
#include <QOpenGLTexture>

#include "media/bitmap_views.h"
#include "ui/display/render/opengl_offscreen_context_pool.h"

namespace vopa {
namespace {

struct TextureShape {
    bool wide;       // 16-bit samples
    bool subsampled;  // 4:2:0 chroma
};

// The 10- and 12-bit 4:4:4 formats share a shape, as both lie in 16-bit words; their depth has to
// be told from the format. An empty result makes CanHold false and Create return null.
std::optional<TextureShape> ShapeOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::kI420: return TextureShape{false, true};
        case PixelFormat::kI444: return TextureShape{false, false};
        case PixelFormat::kI42010bit: return TextureShape{true, true};
        case PixelFormat::kI44410bit:
        case PixelFormat::kI44412bit: return TextureShape{true, false};
        default: return std::nullopt;
    }
}

// The planes of the frame's rectangle, in the storage's own format.
std::optional<Planes> PlanesOfFrame(const BitmapBuffer& frame, PixelFormat format) {
    BitmapStorageInterface& storage = *frame.storage();
    // Generic because the view type may differ by format; a view that could not be made becomes an
    // empty result.
    auto planes = [](const auto& view) -> std::optional<Planes> {
        if (!view) return std::nullopt;
        return PlanesOf(*view);
    };
    // Keep these cases in step with ShapeOf: a format listed there but not here would get
    // textures, and Upload would then drop its frames without a message.
    switch (format) {
        case PixelFormat::kI420: return planes(MakeI420Access(storage, frame.rect));
        case PixelFormat::kI444: return planes(MakeI444Access(storage, frame.rect));
        case PixelFormat::kI42010bit: return planes(MakeI42010bitAccess(storage, frame.rect));
        case PixelFormat::kI44410bit: return planes(MakeI44410bitAccess(storage, frame.rect));
        case PixelFormat::kI44412bit: return planes(MakeI44412bitAccess(storage, frame.rect));
        default: return std::nullopt;
    }
}

// Needs a current context. Format, size and mip levels are set before allocateStorage, which fixes
// them.
std::unique_ptr<QOpenGLTexture> MakePlaneTexture(bool wide, int width, int height) {
    auto texture = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    if (!texture->create()) return nullptr;
    // Sampling a 16-bit texture divides by 65535, whatever the real depth: the 10-bit code 940
    // reads as about 0.014, so the drawing side has to scale it up.
    texture->setFormat(wide ? QOpenGLTexture::R16_UNorm : QOpenGLTexture::R8_UNorm);
    texture->setSize(width, height);
    texture->setMipLevels(1);
    texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
    // Keeps linear filtering at the border from blending in texels of the opposite edge.
    texture->setWrapMode(QOpenGLTexture::ClampToEdge);
    texture->allocateStorage(QOpenGLTexture::Red, wide ? QOpenGLTexture::UInt16 : QOpenGLTexture::UInt8);
    if (!texture->isStorageAllocated()) return nullptr;
    return texture;
}

}  // namespace

bool OpenGLTextureBitmapStorage::CanHold(PixelFormat format) { return ShapeOf(format).has_value(); }

std::unique_ptr<OpenGLTextureBitmapStorage> OpenGLTextureBitmapStorage::Create(PixelFormat format, Size size) {
    const std::optional<TextureShape> shape = ShapeOf(format);
    if (!shape || size.width <= 0 || size.height <= 0) return nullptr;
    // Declared before the storage, so that on an early return the storage is destroyed first,
    // while this context is still held.
    const auto current = OpenGLOffScreenContextPool::Instance().MakeCurrent();
    if (!current) return nullptr;
    std::unique_ptr<OpenGLTextureBitmapStorage> storage(new OpenGLTextureBitmapStorage(format, size));
    // Chroma planes round up, as the frame's own planes do.
    const int chromaWidth = shape->subsampled ? (size.width + 1) / 2 : size.width;
    const int chromaHeight = shape->subsampled ? (size.height + 1) / 2 : size.height;
    // Y, U, V: Upload pairs textures and planes by index.
    storage->textures_ = {MakePlaneTexture(shape->wide, size.width, size.height),
                          MakePlaneTexture(shape->wide, chromaWidth, chromaHeight),
                          MakePlaneTexture(shape->wide, chromaWidth, chromaHeight)};
    for (const auto& texture : storage->textures_) {
        if (!texture) return nullptr;  // the destructor frees the others
    }
    return storage;
}

OpenGLTextureBitmapStorage::OpenGLTextureBitmapStorage(PixelFormat format, Size size)
    : format_(format), size_(size) {}

OpenGLTextureBitmapStorage::~OpenGLTextureBitmapStorage() { DestroyTextures(); }

void OpenGLTextureBitmapStorage::DestroyTextures() {
    // With no texture made there is nothing to free, and no context is asked for.
    bool any = false;
    for (const auto& texture : textures_) any = any || texture;
    if (!any) return;
    const auto current = OpenGLOffScreenContextPool::Instance().MakeCurrent();
    for (auto& texture : textures_) {
        // destroy() deletes the GL texture and needs a current context; without one it is not
        // called, and the wrapper object is released all the same.
        if (texture && current) texture->destroy();
        texture.reset();
    }
}

void OpenGLTextureBitmapStorage::UploadPending() {
    if (!pending_) return;
    // Taken out before uploading, so the frame's memory is let go when this call ends and a frame
    // that Upload refuses is not tried again. The reset is needed because a moved-from optional
    // still holds a value.
    const BitmapBuffer frame = std::move(*pending_);
    pending_.reset();
    Upload(frame);
}

void OpenGLTextureBitmapStorage::Upload(const BitmapBuffer& frame) {
    if (!frame.storage() || frame.storage()->GetPixelFormat() != format_) return;
    // Compares the frame's rectangle, not its storage: a 64 x 32 part of a larger storage fits
    // textures of 64 x 32.
    if (frame.rect.width != size_.width || frame.rect.height != size_.height) return;
    const std::optional<Planes> planes = PlanesOfFrame(frame, format_);
    if (!planes) return;
    // The shape exists for sure, since objects are built through Create, which turns other formats
    // away.
    const bool wide = ShapeOf(format_)->wide;
    const auto sampleType = wide ? QOpenGLTexture::UInt16 : QOpenGLTexture::UInt8;
    for (int plane = 0; plane < 3; ++plane) {
        // Rows are passed with their stride, as they lie.
        QOpenGLPixelTransferOptions options;
        // OpenGL's default alignment of 4 would round a row of 961 bytes up to 964 and skew the
        // picture.
        options.setAlignment(1);
        // The row length counts samples while the stride counts bytes: 3840 bytes of 16-bit
        // samples are 1920.
        options.setRowLength(static_cast<int>(planes->stride[plane] / (wide ? 2 : 1)));
        textures_[plane]->setData(0, QOpenGLTexture::Red, sampleType, static_cast<const void*>(planes->data[plane]),
                                  &options);
    }
    // Reached after all three planes; refused frames are not counted.
    ++uploads_;
}

}  // namespace vopa
