#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/bitmap_buffer.h"
#include "peer/rtc_peer_interface.h"

namespace vopa::e2e {

// One decoded 4:2:0 picture, its planes copied out of the decoder's storage
// (which goes back to its pool).
struct I420Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::array<std::vector<uint8_t>, 3> planes;  // Y, U, V without padding
};

// The pictures a remote video track's frame signal delivers on the decoding
// thread; it stays alive as long as the signal may call.
class DecodedFrames {
public:
    static std::shared_ptr<DecodedFrames> Watch(RtcPeerInterface::FrameSignal& frames) {
        auto decoded = std::make_shared<DecodedFrames>();
        frames.connect([decoded](const BitmapBuffer& bitmap) { decoded->Add(bitmap); });
        return decoded;
    }

    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Pictures not held in 4:2:0 storage are counted but not kept.
    std::optional<I420Picture> Last() {
        std::lock_guard lock(mutex_);
        return last_;
    }
    std::optional<std::chrono::steady_clock::time_point> FirstArrival() {
        std::lock_guard lock(mutex_);
        return first_;
    }

private:
    void Add(const BitmapBuffer& bitmap) {
        std::optional<I420Picture> picture = Copy(bitmap);
        std::lock_guard lock(mutex_);
        if (!first_) first_ = std::chrono::steady_clock::now();
        ++count_;
        if (picture) last_ = std::move(picture);
    }
    static std::optional<I420Picture> Copy(const BitmapBuffer& bitmap) {
        BitmapStorageInterface* storage = bitmap.storage().get();
        const I420Buffer* planes = storage ? storage->GetI420() : nullptr;
        if (!planes) return std::nullopt;
        const Rect& rect = bitmap.rect;
        I420Picture picture{rect.width, rect.height, {}};
        const uint8_t* data[3] = {planes->DataY(), planes->DataU(), planes->DataV()};
        const int64_t strides[3] = {planes->StrideY(), planes->StrideU(), planes->StrideV()};
        for (int plane = 0; plane < 3; ++plane) {
            const int32_t shift = plane == 0 ? 0 : 1;
            const int32_t width = (rect.width + shift) >> shift;
            const int32_t height = (rect.height + shift) >> shift;
            for (int32_t row = 0; row < height; ++row) {
                const uint8_t* start = data[plane] + ((rect.y >> shift) + row) * strides[plane] + (rect.x >> shift);
                picture.planes[plane].insert(picture.planes[plane].end(), start, start + width);
            }
        }
        return picture;
    }

    std::mutex mutex_;
    int count_ = 0;
    std::optional<I420Picture> last_;
    std::optional<std::chrono::steady_clock::time_point> first_;
};

// The test host's picture: four bars of equal width, white, red, green and
// blue, as its encoder took them: BT.601 limited-range 4:2:0.
inline I420Picture ColourBars(int32_t width, int32_t height) {
    constexpr std::array<std::array<uint8_t, 3>, 4> kBars{{{235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}}};
    I420Picture picture{width, height, {}};
    for (int plane = 0; plane < 3; ++plane) {
        const int32_t shift = plane == 0 ? 0 : 1;
        const int32_t planeWidth = (width + shift) >> shift;
        const int32_t planeHeight = (height + shift) >> shift;
        for (int32_t row = 0; row < planeHeight; ++row) {
            for (int32_t column = 0; column < planeWidth; ++column) {
                const size_t bar = std::min<size_t>(3, static_cast<size_t>((column << shift) / (width / 4)));
                picture.planes[plane].push_back(kBars[bar][plane]);
            }
        }
    }
    return picture;
}

// Over all three planes; 99 for equal pictures, 0 for pictures of different sizes.
inline double Psnr(const I420Picture& a, const I420Picture& b) {
    if (a.width != b.width || a.height != b.height) return 0;
    double squared = 0;
    size_t count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (size_t i = 0; i < a.planes[plane].size(); ++i) {
            const double difference = double(a.planes[plane][i]) - b.planes[plane][i];
            squared += difference * difference;
        }
        count += a.planes[plane].size();
    }
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(count)));
}

}  // namespace vopa::e2e
