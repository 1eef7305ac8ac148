#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vopa {

class BitmapStorageInterface;
class LogComponent;

// The VP8 macroblock active map of the frames being encoded: 1 marks a
// 16x16 block libvpx encodes, 0 one it copies from the reference frame. It
// follows the picture size and collects the blocks that the capturer's dirty
// rectangles touch.
class EncoderActiveMap {
public:
    static constexpr int32_t kBlockSize = 16;

    explicit EncoderActiveMap(const std::shared_ptr<LogComponent>& parentLog);

    // Fits the map to the storage's size (a new size makes the whole picture
    // active) and activates the blocks of the rectangles the storage's ring
    // holds, which are then consumed. True when the size changed or any
    // rectangle was read.
    bool Update(BitmapStorageInterface& storage);
    // Sets every entry, when there is a map.
    void Fill(uint8_t value);

    uint8_t* data() { return map_.data(); }
    const uint8_t* data() const { return map_.data(); }
    int32_t cols() const { return cols_; }
    int32_t rows() const { return rows_; }
    bool empty() const { return map_.empty(); }

private:
    // A rectangle in whole blocks.
    struct Blocks {
        int64_t x = 0;
        int64_t y = 0;
        int64_t width = 0;
        int64_t height = 0;
    };

    void Resize(int32_t cols, int32_t rows);
    bool Fits(const Blocks& blocks) const;
    void Activate(const Blocks& blocks);

    std::vector<uint8_t> map_;
    int32_t cols_ = 0;
    int32_t rows_ = 0;
    const std::shared_ptr<LogComponent> amapLog_;
    const std::shared_ptr<LogComponent> drectLog_;
};

}  // namespace vopa
