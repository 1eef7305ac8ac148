/*
 * Decides after each encoded frame whether refining goes on. Touch sets a deadline, and OnQp holds
 * the quantizer against the floor for the stored bitrate and the clock against that deadline; when
 * either fails, it empties the caller's map and withdraws the wish for duplicates.
 */
#include "media/encoder/encoder_quality_tracker.h"

#include <utility>

#include "base/logging/log.h"
#include "media/encoder/encoder_active_map.h"

namespace vopa {

EncoderQualityTracker::EncoderQualityTracker(const std::shared_ptr<LogComponent>& parentLog, Clock clock)
    : log_(parentLog->CreateChild("rtc_venc_quality")), clock_(std::move(clock)) {}

void EncoderQualityTracker::Touch(std::string_view reason) {
    VOPA_LOG_TRACE(log_, "Touch dupe frame: {}", reason);
    touchDeadline_ = clock_() + kRefineWindow;
}

void EncoderQualityTracker::OnQp(int32_t quantizer, EncoderActiveMap& map) {
    if (quantizer < 0) return;
    // The quantizer must be strictly above the floor, but the deadline itself still counts as
    // inside.
    if (quantizer > MinQp(bitrate_) && touchDeadline_ >= clock_()) {
        allowDuplicates_ = true;
        return;
    }
    map.Fill(0);
    allowDuplicates_ = false;
}

int32_t EncoderQualityTracker::MinQp(uint32_t kbps) const {
    // Thresholds are in bit/s (1 kbit = 1024 bit), compared in 32 bits.
    const uint32_t bits = kbps * 1024u;
    // The first threshold above the bitrate wins, so entries must ascend, and the table must not
    // be empty because the last entry serves all higher rates. With the single entry {0, 6}, no
    // threshold exceeds the rate and the last line answers 6.
    for (const MinQpEntry& entry : minQpTable_) {
        if (entry.threshold > bits) return entry.minQp;
    }
    return minQpTable_.back().minQp;
}

}  // namespace vopa
