#pragma once

#include <array>
#include <memory>
#include <optional>

#include "media/bitmap_buffer.h"
#include "media/bitmap_storage.h"

class QOpenGLTexture;

namespace vopa {

// A planar YUV picture in three single-channel textures (Y, U, V), filled
// from a frame in process memory when it is first drawn. Its pixels are not
// in process memory, so it answers no plane accessor. GUI thread only.
class OpenGLTextureBitmapStorage final : public BitmapStorageInterface {
public:
    // For 8-bit I420 and I444 and the 10- and 12-bit formats; none for any
    // other format, an empty size, or when a texture cannot be made.
    static std::unique_ptr<OpenGLTextureBitmapStorage> Create(PixelFormat format, Size size);
    static bool CanHold(PixelFormat format);
    ~OpenGLTextureBitmapStorage() override;

    Size GetSize() const override { return size_; }
    PixelFormat GetPixelFormat() const override { return format_; }

    // The frame to upload at the next draw; replaces one not drawn yet.
    void SetPending(const BitmapBuffer& frame) { pending_ = frame; }
    void ClearPending() { pending_.reset(); }
    bool HasPending() const { return pending_.has_value(); }
    // Copies the pending frame's planes into the textures, once.
    void UploadPending();

    // Y, U, V.
    const std::array<std::unique_ptr<QOpenGLTexture>, 3>& textures() const { return textures_; }
    int uploads() const { return uploads_; }

private:
    OpenGLTextureBitmapStorage(PixelFormat format, Size size);
    void Upload(const BitmapBuffer& frame);
    void DestroyTextures();

    const PixelFormat format_;
    const Size size_;
    std::array<std::unique_ptr<QOpenGLTexture>, 3> textures_;
    std::optional<BitmapBuffer> pending_;
    int uploads_ = 0;
};

}  // namespace vopa
