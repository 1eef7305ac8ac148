/*
 * Turns statistics into the text of an overlay. Each encoder sample from the peer is kept in a
 * short history and triggers a rebuild, which merges it with the last counted values, the local
 * connection's data and the strings last taken from the peer's own report. Local data comes from
 * the JSON report or, without one, from the legacy reports. The finished text goes out through
 * OnVisInfo.
 */
#include "session/control/rtc_stats_visualizer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/logging/log_component.h"
#include "media/pixel_format.h"
#include "media/video_codec.h"
#include "session/control/rtc_control.h"
#include "api/stats_types.h"

namespace vopa {
namespace {

// The legacy report types and value names of the linked WebRTC, whose
// numbering the rtcv1 reports carry.
using LegacyReport = webrtc::StatsReport;
constexpr int32_t kReportCandidatePair = LegacyReport::kStatsReportTypeCandidatePair;
constexpr int32_t kReportLocalCandidate = LegacyReport::kStatsReportTypeIceLocalCandidate;
constexpr int32_t kValueActiveConnection = LegacyReport::kStatsValueNameActiveConnection;
constexpr int32_t kValueNetworkType = LegacyReport::kStatsValueNameCandidateNetworkType;
constexpr int32_t kValueLocalCandidateType = LegacyReport::kStatsValueNameLocalCandidateType;
constexpr int32_t kValueRemoteCandidateType = LegacyReport::kStatsValueNameRemoteCandidateType;

// The width of the label column: "Displays" and its seven spaces make 15, so further displays line
// up under the first.
constexpr int kContinuationIndent = 15;
constexpr uint32_t kVirtualDisplayFlag = 0x2;

// Points into the caller's vector, so the result is valid only while that vector stays unchanged.
const WebrtcStat* FirstReport(const std::vector<WebrtcStat>& reports, int32_t type) {
    const auto found = std::find_if(reports.begin(), reports.end(), [&](const WebrtcStat& r) { return r.type == type; });
    return found == reports.end() ? nullptr : &*found;
}

const WebrtcStatValue* FirstValue(const WebrtcStat& report, int32_t name) {
    const auto found = std::find_if(report.values.begin(), report.values.end(),
                                    [&](const WebrtcStatValue& value) { return value.name == name; });
    return found == report.values.end() ? nullptr : &*found;
}

// A missing value reads as empty text, which matches none of the candidate types compared below.
std::string ValueText(const WebrtcStat& report, int32_t name) {
    const WebrtcStatValue* value = FirstValue(report, name);
    return value ? value->text : std::string();
}

// A cell with a count of zero holds no measurement. Skipping it keeps the last real one on
// display.
void TakeIfCounted(rtcproto::StatsMinMaxAvgInt64& cell, const rtcproto::StatsMinMaxAvgInt64& sample) {
    if (sample.count() > 0) cell = sample;
}

// The peer's cells may hold any values: a product saturates instead of
// overflowing, and a distance is taken without a signed difference.
int64_t SaturatingProduct(int64_t value, uint64_t count) {
    // Clamped before the cast, so a huge count can't turn negative. The factor is therefore never
    // below zero and the sign of the result is that of value.
    const int64_t factor = static_cast<int64_t>(std::min<uint64_t>(count, std::numeric_limits<int64_t>::max()));
    int64_t product = 0;
    if (!__builtin_mul_overflow(value, factor, &product)) return product;
    return value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// The larger minus the smaller in unsigned arithmetic: the two ends of the int64_t range are 2^64
// - 1 apart, which no signed type of that width could hold.
uint64_t Distance(int64_t a, int64_t b) {
    return a >= b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b) : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

// Lower is better: 15 is still "Very High", 16 is "High", 40 "Medium" and 56 "Low". Before the
// first counted quantizer the maximum is 0, which also reads "Very High".
const char* QualityWord(int64_t maxQuantizer) {
    if (maxQuantizer <= 15) return "Very High";
    if (maxQuantizer <= 39) return "High";
    if (maxQuantizer <= 55) return "Medium";
    return "Low";
}

}  // namespace

std::string LegacyNetworkType(const std::vector<WebrtcStat>& reports) {
    const WebrtcStat* local = FirstReport(reports, kReportLocalCandidate);
    if (!local) return "Unknown";
    const WebrtcStatValue* value = FirstValue(*local, kValueNetworkType);
    if (!value) return "Unknown";
    if (value->text == "lan") return "Ethernet";
    if (value->text == "wlan") return "WiFi";
    // Any other type is shown as the engine spells it.
    return value->text;
}

std::string LegacyConnectionType(const std::vector<WebrtcStat>& reports) {
    // Only the first pair is looked at. If it isn't the active one, both types stay empty and the
    // result is "Unknown".
    const WebrtcStat* pair = FirstReport(reports, kReportCandidatePair);
    if (!pair) return "Unknown";
    std::string local;
    std::string remote;
    if (const WebrtcStatValue* active = FirstValue(*pair, kValueActiveConnection); active && active->boolValue) {
        local = ValueText(*pair, kValueLocalCandidateType);
        remote = ValueText(*pair, kValueRemoteCandidateType);
    }
    // The order ranks the answers: a relay at either end decides before a translated address does,
    // so relay with stun is "Relay". "Direct" needs both ends local.
    if (local == "relay" || remote == "relay") return "Relay";
    if (local == "stun" || remote == "stun" || local == "prflx" || remote == "prflx") return "Direct NAT";
    if (local == "local" && remote == "local") return "Direct";
    return "Unknown";
}

std::string JoinLocalRemote(const std::string& local, const std::string& remote) {
    // Without a local part nothing is shown, even if the remote one is known.
    if (local.empty() || remote.empty()) return local;
    return local + " \u2192 " + remote;
}

RtcStatsVisualizer::RtcStatsVisualizer(const std::shared_ptr<LogComponent>& parentLog)
    : log_(parentLog->CreateChild("stats_vis")) {}

RtcStatsVisualizer::~RtcStatsVisualizer() = default;

void RtcStatsVisualizer::SetControl(std::shared_ptr<RtcControl> control) {
    connections_.DisconnectAll(false);
    control_ = std::move(control);
    if (!control_) return;
    connections_.ConnectSameThread(control_->OnPeerStats,
                                   [this](const rtcproto::StatsMesg& stats) { AddPeerStats(stats); });
    connections_.ConnectSameThread(control_->OnRemoteConnectionStats,
                                   [this](const StatsPeerConnectionJSONPtr& report) { UpdateRemoteStrings(report); });
    // The signal tells only of later reports, so one that came before this call is fetched here.
    // Null is fine and changes nothing.
    UpdateRemoteStrings(control_->firstRemoteConnectionStats());
}

void RtcStatsVisualizer::AddPeerStats(const rtcproto::StatsMesg& stats) {
    // Samples without encoder data neither enter the history nor rebuild the text.
    if (!stats.has_video_encoder() || !stats.video_encoder().has_combined()) return;
    samples_.push_back(stats);
    // One sample is added per call, so removing one is enough to keep the bound.
    if (samples_.size() > kMaxSamples) samples_.pop_front();
    BuildOverlayText();
}

void RtcStatsVisualizer::UpdateRemoteStrings(const StatsPeerConnectionJSONPtr& report) {
    if (!report) return;
    // The peer's own report: its "local" side is the peer's.
    encoder_ = CodecDisplayName(report->GetOutboundForTrack("desktopvideo"));
    // An empty answer keeps the text known so far, whereas the encoder name above is replaced each
    // time.
    if (std::string type = report->GetLocalNetworkType(); !type.empty()) remoteNetworkType_ = std::move(type);
    if (std::string protocol = report->GetLocalProtocol(); !protocol.empty()) remoteProtocol_ = std::move(protocol);
}

bool RtcStatsVisualizer::UpdateLocalStrings() {
    // On false no field has been touched. The caller then fills in the connection and network
    // type, while protocol, decoder and audio channels keep their previous values.
    if (!control_ || !control_->connectionStats()) return false;
    const StatsPeerConnectionJSON& report = *control_->connectionStats();
    connection_ = report.GetConnectionType();
    localNetworkType_ = report.GetLocalNetworkType();
    localProtocol_ = report.GetLocalProtocol();
    decoder_ = DecoderDisplayName(report.GetDecoderImplementation("desktopvideo"));
    audioChannels_ = report.GetAudioChannels();
    return true;
}

void RtcStatsVisualizer::BuildOverlayText() {
    if (samples_.empty()) return;
    if (!UpdateLocalStrings()) {
        // A named empty list, so the reference below has something lasting to bind to when there
        // is no control.
        static const std::vector<WebrtcStat> kNoReports;
        const std::vector<WebrtcStat>& reports = control_ ? control_->webrtcStats() : kNoReports;
        connection_ = LegacyConnectionType(reports);
        localNetworkType_ = LegacyNetworkType(reports);
    }
    const rtcproto::StatsVideoEncoderCombinedMesg& sample = samples_.back().video_encoder().combined();
    TakeIfCounted(encodeTime_, sample.encode_time_us());
    // Must precede the ping check, which derives the frame time from this cell.
    TakeIfCounted(frameRate_, sample.max_fps());
    TakeIfCounted(targetBitrate_, sample.target_bitrate_kbps());
    bool pingMoved = false;
    if (sample.rtt_ms().count() > 0) {
        // A jump of more than one frame time is marked; without a frame-rate
        // maximum there is no frame time.
        if (frameRate_.avg() > 0 && frameRate_.max() != 0) {
            // At 60 fps the frame time is 1000 / 60 = 16 ms, so an average going from 20 to 37 ms
            // is marked and one going to 36 is not. Above 1000 fps it is 0 and any change is
            // marked. A negative value is caught before the cast, which would make it huge.
            const int64_t frameTime = 1000 / frameRate_.max();
            pingMoved = frameTime < 0 || Distance(sample.rtt_ms().avg(), roundTrip_.avg()) > static_cast<uint64_t>(frameTime);
        }
        // Stored after the comparison, which needs the previous average. Before the first sample
        // that is 0.
        roundTrip_ = sample.rtt_ms();
    }
    TakeIfCounted(packetLoss_, sample.packet_loss());
    TakeIfCounted(quantizer_, sample.quantizer());

    const bool lossy = packetLoss_.avg() > 0;
    // Average times count restores the sum of the frame sizes, and the shift divides it by 1024:
    // 5000 * 60 = 300000 gives 292.
    const uint64_t bandwidth =
        static_cast<uint64_t>(SaturatingProduct(sample.frame_size().avg(), sample.frame_size().count())) >> 10;
    std::string displays;
    // DisplayLine returns nothing beyond the listed displays, so the loop needs no count of its
    // own.
    for (int index = 0; index < kMaxDisplays; ++index) displays += DisplayLine(index);
    // Values start at column 15. The ping is half the largest round trip, 31 giving 15, and loss
    // is a share of 255, so 51 reads 20.0%. Angle brackets mark a jump in ping or any loss.
    const std::string lines[] = {
        fmt::format("Frames         {}fps", sample.encode_time_us().count()),
        fmt::format("Max Frames     {}fps", frameRate_.avg()),
        fmt::format("Encode Time    {}ms", encodeTime_.avg() / 1000),
        fmt::format("Connection     {}", connection_),
        fmt::format("Network Type   {}", JoinLocalRemote(localNetworkType_, remoteNetworkType_)),
        fmt::format("Protocol       {}", JoinLocalRemote(localProtocol_, remoteProtocol_)),
        fmt::format("Bandwidth      {}kb/s", bandwidth),
        fmt::format("Target bitrate {}kbps", targetBitrate_.avg()),
        fmt::format("Ping           {}{}ms{}", pingMoved ? "<" : "", roundTrip_.max() / 2, pingMoved ? ">" : ""),
        fmt::format("Packet Loss    {}{:.1f}%{}", lossy ? "<" : "", packetLoss_.avg() / 255.0 * 100.0, lossy ? ">" : ""),
        fmt::format("Image Quality  {}", QualityWord(quantizer_.max())),
        fmt::format("Color          {}", ColorDescription()),
        "Displays       " + displays,
        fmt::format("Decoder:       {}", decoder_),
        fmt::format("Encoder:       {}", encoder_),
        fmt::format("AudioChans:    {}", audioChannels_),
    };
    VisInfo info;
    for (const std::string& line : lines) {
        // Breaks go between lines only, so the text doesn't end in one.
        if (!info.text.empty()) info.text += '\n';
        info.text += line;
    }
    OnVisInfo(info);
}

std::string RtcStatsVisualizer::DisplayLine(int index) const {
    if (!control_ || index < 0) return {};
    const auto& displays = control_->displayConfig().displays();
    // Capped here so that the last display shown, not the last one configured, goes without a line
    // break. Displays of 1920x1080 and 1280x720 give the first with a break, then the second
    // behind 15 spaces.
    const int listed = std::min(displays.size(), kMaxDisplays);
    if (index >= listed) return {};
    const rtcproto::DisplayInfo& display = displays.Get(index);
    // Only between listed displays, so that the next line follows directly.
    return fmt::format("{:<{}}{}{}x{}{}", "", index == 0 ? 0 : kContinuationIndent,
                       (static_cast<uint32_t>(display.flags()) & kVirtualDisplayFlag) ? "Virt " : "",
                       display.bounds().width(), display.bounds().height(), index < listed - 1 ? "\n" : "");
}

std::string RtcStatsVisualizer::ColorDescription() const {
    const auto track = std::find_if(trackList_.begin(), trackList_.end(),
                                    [](const TrackStatsRecord& record) { return record.trackId == "desktopvideo"; });
    // No record for the desktop track, or a format not listed below, gives "Unknown" instead of a
    // guess.
    if (track == trackList_.end()) return "Unknown";
    switch (static_cast<PixelFormat>(track->pixelFormat)) {
        case PixelFormat::kI420:
        case PixelFormat::kNV12:
            return "4:2:0 8bit";
        case PixelFormat::kI444:
            return "4:4:4 8bit";
        case PixelFormat::kI44410bit:
            return "4:4:4 10bit";
        case PixelFormat::kI42010bit:
            return "4:2:0 10bit";
        case PixelFormat::kI44412bit:
            return "4:4:4 12bit";
        default:
            return "Unknown";
    }
}

}  // namespace vopa
