// The peer's statistics report: parsed, every question the session and the
// overlay ask of it, and its compact form, which parses to the same document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/logging/logger.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"
#include "session/control/stats/stats_peer_connection_json.h"

using vopa::StatsPeerConnectionJSON;
using vopa::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const auto log = vopa::Logger::Instance()->GetComponent("session");
    StatsPeerConnectionJSON report(log);
    if (!report.Parse(std::string(vopa::fuzz::AsText(data, size)))) return 0;
    for (const std::string& track : report.GetInboundVideoTracks()) {
        report.GetDecoderImplementation(track);
        report.GetOutboundForTrack(track);
    }
    report.GetAudioChannels();
    report.GetLocalNetworkType();
    report.GetLocalProtocol();
    report.GetConnectionType();
    report.GetSelectedCandidates();
    report.DumpMatching({{{"type", "inbound-rtp"}}, {{"type", "codec"}}});
    const std::string compact = report.Dump();
    StatsPeerConnectionJSON again(log);
    again.Parse(compact);
    Require(again.Dump() == compact, "a dumped report parses to the same");
    return 0;
}
