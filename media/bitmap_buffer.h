#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "media/bitmap_storage.h"
#include "media/color_space.h"

namespace vopa {

// One picture: a rectangle of shared pixel storage with a display scale and
// an optional colour space. Copies share the pixels; the format is the
// storage's.
class BitmapBuffer {
public:
    explicit BitmapBuffer(std::shared_ptr<BitmapStorageInterface> storage = nullptr,
                          std::optional<Rect> rect = std::nullopt);
    virtual ~BitmapBuffer() = default;
    BitmapBuffer(const BitmapBuffer&) = default;
    BitmapBuffer& operator=(const BitmapBuffer&) = default;

    // Replaces the storage. The rectangle becomes `rect` as given, else the
    // whole storage, else all zero when there is no storage.
    void SetStorage(std::shared_ptr<BitmapStorageInterface> storage, std::optional<Rect> rect = std::nullopt);
    const std::shared_ptr<BitmapStorageInterface>& storage() const { return storage_; }

    // Converts the pixels of `source` into this buffer's rectangle when both
    // rectangles have the same size (ConvertPixels over this rectangle, taken
    // in both storages); otherwise does nothing. Scale and colour space stay.
    void CopyFrom(BitmapBuffer source);
    // Resamples this picture into `destination` (nearest sample) when both
    // storages have the same format; both pictures are read from their
    // storage's first row and column, and 4:2:0 sizes are made even first.
    void ScaleTo(BitmapBuffer& destination) const;

    // "(size:(w:640, h:480),scale:1.00,pf:I420,colorspace:none)"
    std::string ToString() const;

    float scale = 1.0f;
    std::optional<ColorSpaceInfo> colorspace;
    Rect rect;

private:
    std::shared_ptr<BitmapStorageInterface> storage_;
};

std::ostream& operator<<(std::ostream& out, const BitmapBuffer& buffer);

}  // namespace vopa
