#include "media/decoder/rtc_video_decoder_control.h"

#include <numeric>
#include <utility>

#include "base/logging/log.h"
#include "media/performance_counter.h"
#include "session/control/rtc_control.h"
#include "session/control/update_min_max_avg.h"

namespace vopa {
namespace {

constexpr uint64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

RtcVideoDecoderControl::RtcVideoDecoderControl(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("rtc.vdec_control")) {}

RtcVideoDecoderControl::~RtcVideoDecoderControl() { connections_.DisconnectAll(false); }

void RtcVideoDecoderControl::SetControl(std::shared_ptr<RtcControl> control) {
    connections_.DisconnectAll(false);
    control_ = std::move(control);
    if (control_) connections_.ConnectSameThread(control_->OnRequestStats, [this] { ReportStats(); });
}

uint64_t RtcVideoDecoderControl::DurationNanoseconds() const {
    // 128 bits, so that long spans cannot overflow the product.
    const auto ticks = static_cast<unsigned __int128>(static_cast<uint64_t>(decodeEnd - decodeStart));
    return static_cast<uint64_t>(ticks * kNanosPerSecond / static_cast<uint64_t>(PerformanceFrequency()));
}

void RtcVideoDecoderControl::OnDecodeEnd() {
    decodeEnd = PerformanceCounter();
    OnDecodeTime(TimeVal::FromNanoseconds(DurationNanoseconds()));
}

void RtcVideoDecoderControl::OnDecodeTime(TimeVal duration) {
    if (log_->IsEnabled(20)) log_->Log(20, "Decode time: {}ms", duration.WholeMilliseconds());
    const uint64_t nanoseconds = DurationNanoseconds();
    recent_[static_cast<size_t>(samples_ % static_cast<int32_t>(recent_.size()))] = nanoseconds;
    ++samples_;
    const uint64_t published =
        samples_ >= static_cast<int32_t>(recent_.size()) ? std::accumulate(recent_.begin(), recent_.end(), uint64_t{0}) >> 3
                                                          : nanoseconds;
    if (control_) PublishDecodeTime(TimeVal::FromNanoseconds(published));
    std::lock_guard lock(mutex_);
    UpdateMinMaxAvg(accumulator_, static_cast<int64_t>(duration.TotalMicroseconds()));
}

void RtcVideoDecoderControl::PublishDecodeTime(TimeVal time) {
    // The control belongs to the session's runner; decodes run on threads of the library's.
    control_->RunOnRunner([weak = std::weak_ptr<RtcControl>(control_), time] {
        if (const std::shared_ptr<RtcControl> control = weak.lock()) control->OnDecodeTime(time);
    });
}

void RtcVideoDecoderControl::ReportStats() {
    rtcproto::StatsMesg stats;
    {
        std::lock_guard lock(mutex_);
        if (accumulator_.count() == 0) return;
        stats.mutable_video_decoder()->mutable_decode_time_us()->Swap(&accumulator_);
    }
    if (control_) control_->RecordStats(stats);
}

}  // namespace vopa
