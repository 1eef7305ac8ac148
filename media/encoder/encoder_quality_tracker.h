#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "base/time/time_val.h"

namespace vopa {

class EncoderActiveMap;
class LogComponent;

// The refinement rule of the encoder: after a touch (the picture changed,
// packets were lost) the picture keeps being refined for two seconds while
// the quantizer stays above the floor for the bitrate, and meanwhile the
// capturer should keep sending duplicate frames. Outside that window the
// active map is emptied after each frame, so only new changes are encoded.
class EncoderQualityTracker {
public:
    using Clock = std::function<TimeVal()>;
    struct MinQpEntry {
        uint32_t threshold = 0;
        int32_t minQp = 0;
    };
    static constexpr TimeVal kRefineWindow{2, 0};

    EncoderQualityTracker(const std::shared_ptr<LogComponent>& parentLog, Clock clock);

    // Opens or extends the refinement window to now + 2 s.
    void Touch(std::string_view reason);
    // Judges an encoded frame's quantizer (0..63; below 0 means unknown).
    void OnQp(int32_t quantizer, EncoderActiveMap& map);
    // The lowest quantizer libvpx may use at `kbps`.
    int32_t MinQp(uint32_t kbps) const;

    uint32_t bitrate() const { return bitrate_; }
    void set_bitrate(uint32_t kbps) { bitrate_ = kbps; }
    bool allowDuplicates() const { return allowDuplicates_; }

private:
    const std::shared_ptr<LogComponent> log_;
    const Clock clock_;
    uint32_t bitrate_ = 0;
    bool allowDuplicates_ = true;
    TimeVal touchDeadline_;
    std::vector<MinQpEntry> minQpTable_{{0, 6}};
};

}  // namespace vopa
