/*
 * Checks a pointer image message and builds an RDPointer from it. The checks run in a fixed order,
 * presence, format, sides, then byte count, and the first that fails logs its reason and returns
 * null. A scale out of range is corrected instead of refused.
 */
#include "protocol/corran/pointer_image.h"

#include <algorithm>
#include <span>

#include "base/logging/log.h"

namespace vopa {
namespace {

constexpr int32_t kMaxSide = 4096;
constexpr uint32_t kMinScalePercent = 100;
constexpr uint32_t kMaxScalePercent = 500;

}  // namespace

std::shared_ptr<RDPointer> DecodePointerImage(const std::shared_ptr<LogComponent>& log,
                                              const rtcproto::PointerUpdateMesg::PointerImage& message) {
    if (!message.has_image()) {
        VOPA_LOG_ERROR(log, "No image");
        return nullptr;
    }
    const rtcproto::Image& image = message.image();
    if (image.format() != rtcproto::Image::FORMAT_RGBA32) {
        VOPA_LOG_ERROR(log, "Bad image format");
        return nullptr;
    }
    const Size size{image.size().width(), image.size().height()};
    // The sides are bounded before they are multiplied: no negative value reaches the size_t
    // casts, and the byte count stays at or below 4096 * 4096 * 4 = 67108864. Zero is allowed.
    if (size.width < 0 || size.width > kMaxSide || size.height < 0 || size.height > kMaxSide) {
        VOPA_LOG_ERROR(log, "Bad image dims: {}x{}", size.width, size.height);
        return nullptr;
    }
    if (image.data().size() != static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4) {
        VOPA_LOG_ERROR(log, "Bad image data");
        return nullptr;
    }
    uint32_t scale = image.scale_percent();
    if (scale < kMinScalePercent || scale > kMaxScalePercent) {
        VOPA_LOG_WARN(log, "Bad scale factor: {}", scale);
        // A scale of 0 or 50 becomes 100, and 900 becomes 500.
        scale = std::clamp(scale, kMinScalePercent, kMaxScalePercent);
    }
    const Point hotspot{message.hotspot().x(), message.hotspot().y()};
    const auto* pixels = reinterpret_cast<const uint8_t*>(image.data().data());
    // The span only views the message's bytes, so it is valid no longer than the message. A scale
    // of 250 is passed as 2.5.
    std::shared_ptr<RDPointer> pointer = RDPointer::Create(size, hotspot, static_cast<double>(scale / 100.0f),
                                                           std::span<const uint8_t>(pixels, image.data().size()));
    if (!pointer) VOPA_LOG_ERROR(log, "Pointer image of {}x{} could not be stored", size.width, size.height);
    return pointer;
}

}  // namespace vopa
