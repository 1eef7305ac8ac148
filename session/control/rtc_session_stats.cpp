/*
 * Turns statistics reports into parsed documents, stores them on the control and builds the
 * message that tells the peer about this side. Reports from the peer connection and from the
 * remote side both go through Convert, which parses on the converter and hands the result back to
 * the session's runner, where it is stored and announced. The outgoing message is built from the
 * last stored local report, so nothing is sent until one has been parsed.
 */
#include "session/control/rtc_session_stats.h"

#include <utility>

#include "base/logging/log.h"
#include "base/task/thread_pool.h"
#include "peer/rtc_peer_interface.h"
#include "peer/xrtc/peer_connection_stats.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

constexpr int kConversionPool = 0;

}  // namespace

RtcSessionStats::RtcSessionStats(std::shared_ptr<LogComponent> log, std::shared_ptr<RtcControl> control,
                                 ThreadRunner* converter)
    : log_(std::move(log)),
      control_(std::move(control)),
      converter_(converter ? converter : &ThreadPool::Get(kConversionPool)) {}

void RtcSessionStats::Start(RtcPeerInterface& peer) {
    // Comes before the subscriptions, since Convert relies on this runner to deliver its results.
    connections_.SetRunner(peer.GetThreadRunner());
    connections_.ConnectSameThread(peer.StatsReports,
                                   [this](const std::vector<WebrtcStat>& reports) { OnWebrtcStats(reports); });
    connections_.ConnectSameThread(peer.StatsReady,
                                   [this](const xrtc::PeerConnectionStats& report) { OnStatsReport(report); });
    connections_.ConnectSameThread(control_->OnRequestStats, [this] { BuildStatsMessage(); });
    connections_.ConnectSameThread(control_->OnPeerStats,
                                   [this](const rtcproto::StatsMesg& stats) { OnPeerStats(stats); });
}

// Parses the text that `readText` gives on the converter. The result is
// delivered on the session's runner however early it came, and only while
// the session lives. The connection is not kept: the promise calls it once,
// the wrapper checks the session's lifetime itself, and keeping one per
// report would only grow.
template <typename ReadText, typename Apply>
void RtcSessionStats::Convert(ReadText readText, Apply apply) {
    auto document = std::make_shared<StatsPeerConnectionJSON>(log_);
    auto promise = std::make_shared<ReportPromise>();
    // The job can outlast this call, so it shares ownership of the document and the promise, and
    // `readText` has to own what it reads. A failed parse is delivered as null, which both Apply
    // methods check for.
    converter_->RunAsync([promise, document, readText = std::move(readText)] {
        promise->Set(document->Parse(readText()) ? document : nullptr);
    });
    promise->Then(connections_.Async(std::move(apply)));
}

void RtcSessionStats::OnStatsReport(const xrtc::PeerConnectionStats& report) {
    // Captures a copy, because the job runs after the signal's reference may have gone.
    Convert([report] { return report.ToJSON().GetData(); },
            [this](const StatsPeerConnectionJSONPtr& result) { ApplyLocalReport(result); });
}

void RtcSessionStats::ApplyLocalReport(const StatsPeerConnectionJSONPtr& report) {
    if (!report) return;
    // Stored before the signal, so listeners that look at the control already find the new report.
    control_->connectionStats() = report;
    control_->OnConnectionStats(report);
    std::string candidates = report->GetSelectedCandidates();
    if (candidates == localConnectionCandidatePair_) return;
    VOPA_LOG_INFO(log_, "Connection updated: Using Cand: {}", candidates);
    localConnectionCandidatePair_ = std::move(candidates);
}

void RtcSessionStats::OnWebrtcStats(const std::vector<WebrtcStat>& reports) {
    // The caller may pass the control's own list. Copying it onto itself is skipped, but listeners
    // are still told.
    if (&reports != &control_->webrtcStats()) control_->webrtcStats() = reports;
    control_->OnWebrtcStatsUpdated(reports);
}

void RtcSessionStats::OnPeerStats(const rtcproto::StatsMesg& stats) {
    if (!stats.has_peer_connection() || stats.peer_connection().stats_json().empty()) return;
    Convert([stats] { return stats.peer_connection().stats_json(); },
            [this](const StatsPeerConnectionJSONPtr& result) { ApplyRemoteReport(result); });
}

void RtcSessionStats::ApplyRemoteReport(const StatsPeerConnectionJSONPtr& report) {
    if (!report) return;
    // Set by the first report that parses and not replaced here by later ones.
    if (!control_->firstRemoteConnectionStats()) control_->firstRemoteConnectionStats() = report;
    control_->remoteConnectionStats() = report;
    control_->OnRemoteConnectionStats(report);
    std::string candidates = report->GetSelectedCandidates();
    // Unlike the local case, an empty pair is ignored, so the last known one is kept and isn't
    // logged again when it returns.
    if (candidates.empty() || candidates == remoteConnectionCandidatePair_) return;
    VOPA_LOG_INFO(log_, "Remote connection updated: {}", candidates);
    remoteConnectionCandidatePair_ = std::move(candidates);
}

void RtcSessionStats::BuildStatsMessage() {
    const StatsPeerConnectionJSONPtr report = control_->connectionStats();
    if (!report) return;
    std::string pairId = report->GetSelectedCandidatePairId();
    rtcproto::StatsMesg stats;
    std::string& text = *stats.mutable_peer_connection()->mutable_stats_json();
    // The remembered id starts empty. With ids "", "A", "A", "B" in turn, the reports go out
    // filtered, whole, filtered, whole.
    if (pairId != reportedCandidatePair_) {
        reportedCandidatePair_ = std::move(pairId);
        text = report->Dump();
    } else {
        text = report->DumpMatching({{{"type", "outbound-rtp"}}, {{"type", "media-source"}}, {{"type", "codec"}}});
    }
    control_->RecordStats(stats);
}

}  // namespace vopa
