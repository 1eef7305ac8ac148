/*
 * Checks the overlay text mostly along the path the peer's data takes: a statistics message goes
 * into RtcControl::ProcessMessage, the visualizer attached to that control rebuilds its text, and
 * the fixture's slot appends the text to a list. Samples sent to one visualizer build on each
 * other, since cells without data keep the earlier values, so the order of sends matters within a
 * test. The last test calls the free functions for the linked WebRTC's reports directly, with no
 * control.
 */
#include "session/control/rtc_stats_visualizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "base/logging/logger.h"
#include "session/control/rtc_control.h"
#include "api/stats_types.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;

// Average and maximum are separate because the overlay lines differ in which they use: Max Frames
// shows the average, while Ping and Image Quality go by the maximum. The minimum stays zero
// throughout.
rtcproto::StatsMinMaxAvgInt64 Cell(uint64_t count, int64_t avg, int64_t max) {
    rtcproto::StatsMinMaxAvgInt64 cell;
    cell.set_count(count);
    cell.set_min(0);
    cell.set_avg(avg);
    cell.set_max(max);
    return cell;
}

// kBusy and the quiet sample fill these cells by position, so reordering them would silently swap
// values of the same type.
struct SampleCells {
    rtcproto::StatsMinMaxAvgInt64 encodeTime, frameSize, quantizer, roundTrip, packetLoss, targetBitrate, frameRate;
};

// Assigning through the mutable accessors makes even a default cell present in the message, with a
// count of zero. A message lacking the combined part has to be built without this helper.
rtcproto::StatsMesg Sample(const SampleCells& cells) {
    rtcproto::StatsMesg stats;
    auto& combined = *stats.mutable_video_encoder()->mutable_combined();
    *combined.mutable_encode_time_us() = cells.encodeTime;
    *combined.mutable_frame_size() = cells.frameSize;
    *combined.mutable_quantizer() = cells.quantizer;
    *combined.mutable_rtt_ms() = cells.roundTrip;
    *combined.mutable_packet_loss() = cells.packetLoss;
    *combined.mutable_target_bitrate_kbps() = cells.targetBitrate;
    *combined.mutable_max_fps() = cells.frameRate;
    return stats;
}

// Report types and value names as the linked WebRTC numbers them.
constexpr int32_t kPair = webrtc::StatsReport::kStatsReportTypeCandidatePair;
constexpr int32_t kLocal = webrtc::StatsReport::kStatsReportTypeIceLocalCandidate;
constexpr int32_t kActive = webrtc::StatsReport::kStatsValueNameActiveConnection;
constexpr int32_t kNetworkType = webrtc::StatsReport::kStatsValueNameCandidateNetworkType;
constexpr int32_t kLocalType = webrtc::StatsReport::kStatsValueNameLocalCandidateType;
constexpr int32_t kRemoteType = webrtc::StatsReport::kStatsValueNameRemoteCandidateType;

// Worked values: 4500 us of encoding shows as 4ms, 30 frames of 1500 bytes are 45000 bytes or 43
// whole units of 1024, the maximum round trip of 45 halves to 22ms, and a loss of 128 out of 255
// is 50.2%.
const SampleCells kBusy{Cell(30, 4500, 9000), Cell(30, 1500, 3000), Cell(30, 12, 20), Cell(1, 40, 45),
                        Cell(1, 128, 128), Cell(1, 8000, 8000), Cell(1, 58, 60)};

class RtcStatsVisualizerTest : public ::testing::Test {
protected:
    // The slot runs inside the signal, so the new text is already in the list when Send returns.
    RtcStatsVisualizerTest() {
        visualizer.OnVisInfo.connect([this](const RtcStatsVisualizer::VisInfo& info) { texts.push_back(info.text); });
    }

    // EXPECT_TRUE is not fatal: a failed parse is recorded, but the report is returned either way.
    StatsPeerConnectionJSONPtr Parsed(const std::string& text) {
        auto report = std::make_shared<StatsPeerConnectionJSON>(log);
        EXPECT_TRUE(report->Parse(text));
        return report;
    }
    void Displays() {
        rtcproto::ControlPeerAndEvent unit;
        auto& config = *unit.mutable_peer_in()->mutable_desktop_server()->mutable_display_config();
        // In the expected text, flags 1 gives a plain entry and flags 2 one marked Virt.
        for (auto [width, height, flags] : {std::tuple{1920, 1080, 1}, std::tuple{1280, 720, 2}}) {
            auto& display = *config.add_displays();
            display.mutable_bounds()->set_x(0);
            display.mutable_bounds()->set_y(0);
            display.mutable_bounds()->set_width(width);
            display.mutable_bounds()->set_height(height);
            display.set_flags(flags);
        }
        control->ProcessMessage(unit);
    }
    void Send(const rtcproto::StatsMesg& stats) {
        rtcproto::ControlPeerAndEvent unit;
        *unit.mutable_peer_in()->mutable_stats() = stats;
        control->ProcessMessage(unit);
    }
    // One line of the latest text, 1 to 16.
    std::string Line(size_t number) const {
        // Needs at least one text, because back() on an empty vector is undefined; send a sample
        // first.
        std::vector<std::string> lines;
        std::string text = texts.back();
        for (size_t start = 0;;) {
            const size_t end = text.find('\n', start);
            // For the last line end is npos, and end - start still exceeds what is left, so substr
            // takes the rest.
            lines.push_back(text.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        // at() throws for a line the text does not have, which fails the test instead of reading
        // past the end.
        return lines.at(number - 1);
    }

    // Members are built in this order: log needs logger, and both control and visualizer need log.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<LogComponent> log = logger->GetComponent("rdc");
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(log, "rtc");
    RtcStatsVisualizer visualizer{log};
    std::vector<std::string> texts;
};

TEST_F(RtcStatsVisualizerTest, OverlayText) {
    // Entries are tied together by id: transport T names pair P, which names candidates L and R,
    // and the audio stream names codec A, whose two channels end up in AudioChans.
    control->connectionStats() = Parsed(R"([
        {"type":"transport","id":"T","selectedCandidatePairId":"P"},
        {"type":"candidate-pair","id":"P","localCandidateId":"L","remoteCandidateId":"R"},
        {"type":"local-candidate","id":"L","candidateType":"host","networkType":"ethernet","protocol":"udp"},
        {"type":"remote-candidate","id":"R","candidateType":"host"},
        {"type":"inbound-rtp","kind":"video","trackIdentifier":"desktopvideo","decoderImplementation":"vopa.vpx.vp8"},
        {"type":"inbound-rtp","kind":"audio","trackIdentifier":"desktopaudio","codecId":"A"},
        {"type":"codec","id":"A","channels":2}])");
    // In the peer's report the local candidate is the peer's own, so its wifi and tcp stand to the
    // right of the arrows. The encoder is named here because the peer sends the video; the
    // outbound stream leads to desktopvideo through media source M.
    control->firstRemoteConnectionStats() = Parsed(R"([
        {"type":"transport","id":"T","selectedCandidatePairId":"P"},
        {"type":"candidate-pair","id":"P","localCandidateId":"L","remoteCandidateId":"R"},
        {"type":"local-candidate","id":"L","candidateType":"host","networkType":"wifi","protocol":"tcp"},
        {"type":"media-source","id":"M","trackIdentifier":"desktopvideo"},
        {"type":"outbound-rtp","mediaSourceId":"M","encoderImplementation":"vopa.vpx.vp8"}])");
    Displays();
    visualizer.SetTrackList({{"peervideo", 16}, {"desktopvideo", 14}});
    visualizer.SetControl(control);
    Send(Sample(kBusy));
    // Attaching the control gives no text by itself; one sample gives exactly one. ASSERT stops
    // the test here, since texts[0] below must exist.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Frames         30fps\n"
              "Max Frames     58fps\n"
              "Encode Time    4ms\n"
              "Connection     Direct\n"
              "Network Type   Ethernet \u2192 Wifi\n"
              "Protocol       UDP \u2192 TCP\n"
              "Bandwidth      43kb/s\n"
              "Target bitrate 8000kbps\n"
              "Ping           <22ms>\n"
              "Packet Loss    <50.2%>\n"
              "Image Quality  High\n"
              "Color          4:2:0 8bit\n"
              "Displays       1920x1080\n"
              "               Virt 1280x720\n"
              "Decoder:       Corran\n"
              "Encoder:       Corran\n"
              "AudioChans:    2");
}

// The cases share one visualizer and run in order, so moving or removing one can change what later
// ones should expect.
TEST_F(RtcStatsVisualizerTest, CellsOfLaterSamples) {
    visualizer.SetControl(control);
    // Fills every cell first, so that the quiet case after it has earlier values to keep.
    Send(Sample(kBusy));
    struct Case {
        const char* label;
        SampleCells cells;
        size_t line;
        const char* text;
    };
    const rtcproto::StatsMinMaxAvgInt64 none;
    SampleCells quiet{none, none, none, none, none, none, none};
    // Starts from a fresh copy of quiet, so the sample carries data in a single cell and whatever
    // else the text shows was kept by the visualizer.
    auto with = [&](auto member, rtcproto::StatsMinMaxAvgInt64 cell) {
        SampleCells cells = quiet;
        cells.*member = cell;
        return cells;
    };
    // The maximum round trip goes from 45 to 60 to 80 and shows halved, as 22, 30 and 40ms. Of
    // these two steps, 15 and 20, only the second is marked: a frame at 58 to 60fps takes about
    // 17ms. The quiet sample after it keeps 40ms but drops the mark. The quantizer cases hold the
    // average at 1 to show that the maximum picks the band, and they sit on both sides of the
    // limits at 40 and 56.
    const Case cases[] = {
        {"empty cells keep the last values", quiet, 2, "Max Frames     58fps"},
        {"the frame count is the sample's own", quiet, 1, "Frames         0fps"},
        {"ping moves less than a frame time", with(&SampleCells::roundTrip, Cell(1, 56, 60)), 9, "Ping           30ms"},
        {"ping moves more than a frame time", with(&SampleCells::roundTrip, Cell(1, 73, 80)), 9,
         "Ping           <40ms>"},
        {"no ping clears the mark", quiet, 9, "Ping           40ms"},
        {"no loss", with(&SampleCells::packetLoss, Cell(1, 0, 0)), 10, "Packet Loss    0.0%"},
        {"quantizer 15", with(&SampleCells::quantizer, Cell(1, 1, 15)), 11, "Image Quality  Very High"},
        {"quantizer 39", with(&SampleCells::quantizer, Cell(1, 1, 39)), 11, "Image Quality  High"},
        {"quantizer 40", with(&SampleCells::quantizer, Cell(1, 1, 40)), 11, "Image Quality  Medium"},
        {"quantizer 55", with(&SampleCells::quantizer, Cell(1, 1, 55)), 11, "Image Quality  Medium"},
        {"quantizer 56", with(&SampleCells::quantizer, Cell(1, 1, 56)), 11, "Image Quality  Low"},
        {"encode time truncates", with(&SampleCells::encodeTime, Cell(5, 1999, 1999)), 3, "Encode Time    1ms"},
        {"no colour track", quiet, 12, "Color          Unknown"},
        {"no displays", quiet, 13, "Displays       "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = texts.size();
        Send(Sample(c.cells));
        // Each of these samples yields one text, even when it brings no data at all.
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(Line(c.line), c.text);
    }
    rtcproto::StatsMesg noEncoder;
    // Makes the encoder part present but leaves combined absent. Such a sample yields no text, so
    // the count stays at the first sample plus one per case.
    noEncoder.mutable_video_encoder();
    Send(noEncoder);
    EXPECT_EQ(texts.size(), 1 + std::size(cases));
}

TEST_F(RtcStatsVisualizerTest, ExtremeValuesOfThePeerSaturate) {
    visualizer.SetControl(control);
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    SampleCells extreme = kBusy;
    // The byte total stops at the int64 maximum, 2^63 - 1, and 1024 goes into that 2^53 - 1 times,
    // which is 9007199254740991.
    extreme.frameSize = Cell(std::numeric_limits<uint64_t>::max(), kMax, kMax);
    extreme.roundTrip = Cell(1, kMin, kMin);
    Send(Sample(extreme));
    EXPECT_EQ(Line(7), "Bandwidth      9007199254740991kb/s");
    // The expected figure is now 2^63 / 1024 = 2^53, one more than before.
    extreme.frameSize = Cell(3, kMin, kMin);
    // Halving 2^63 - 1 truncates to 2^62 - 1, the 4611686018427387903 below. The jump from the
    // lowest value also counts as a large move, hence the mark.
    extreme.roundTrip = Cell(1, kMax, kMax);
    Send(Sample(extreme));
    EXPECT_EQ(Line(7), "Bandwidth      9007199254740992kb/s");
    EXPECT_EQ(Line(9), "Ping           <4611686018427387903ms>");
}

TEST_F(RtcStatsVisualizerTest, LinkedWebrtcReportsWithoutALocalReport) {
    visualizer.SetControl(control);
    Send(Sample(kBusy));
    EXPECT_EQ(Line(4), "Connection     Unknown");
    EXPECT_EQ(Line(5), "Network Type   Unknown");
    WebrtcStat pair{kPair, {{.name = kActive, .kind = WebrtcStatValue::kBool, .text = {}, .boolValue = true},
                        {.name = kLocalType, .kind = WebrtcStatValue::kString, .text = "local"},
                        {.name = kRemoteType, .kind = WebrtcStatValue::kString, .text = "stun"}}};
    WebrtcStat local{kLocal, {{.name = kNetworkType, .kind = WebrtcStatValue::kString, .text = "wlan"}}};
    // Set after attaching: the reports are looked up when a sample arrives, so the next text
    // already uses them.
    control->webrtcStats() = {pair, local};
    Send(Sample(kBusy));
    EXPECT_EQ(Line(4), "Connection     Direct NAT");
    EXPECT_EQ(Line(5), "Network Type   WiFi");
    // These legacy reports fill the connection and network lines only; protocol, decoder and audio
    // channels stay blank.
    EXPECT_EQ(Line(6), "Protocol       ");
    EXPECT_EQ(Line(14), "Decoder:       ");
    EXPECT_EQ(Line(16), "AudioChans:    ");
}

TEST(LegacyStatsTest, ConnectionAndNetworkType) {
    auto pair = [](bool active, std::string local, std::string remote) {
        return WebrtcStat{kPair, {{.name = kActive, .kind = WebrtcStatValue::kBool, .text = {}, .boolValue = active},
                              {.name = kLocalType, .kind = WebrtcStatValue::kString, .text = std::move(local)},
                              {.name = kRemoteType, .kind = WebrtcStatValue::kString, .text = std::move(remote)}}};
    };
    struct Case {
        std::vector<WebrtcStat> reports;
        const char* connection;
    };
    // Relay on one side outranks stun on the other, and prflx counts as NAT as stun does. One
    // empty type is enough to make the pair Unknown.
    const Case cases[] = {
        {{}, "Unknown"},
        {{pair(true, "local", "local")}, "Direct"},
        {{pair(true, "prflx", "local")}, "Direct NAT"},
        {{pair(true, "stun", "relay")}, "Relay"},
        {{pair(true, "local", "")}, "Unknown"},
        {{pair(false, "local", "local")}, "Unknown"},
        // Only the first pair counts, active or not.
        {{pair(false, "relay", "relay"), pair(true, "local", "local")}, "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(LegacyConnectionType(c.reports), c.connection);
    auto local = [](std::string type) {
        return WebrtcStat{kLocal, {{.name = kNetworkType, .kind = WebrtcStatValue::kString, .text = std::move(type)}}};
    };
    EXPECT_EQ(LegacyNetworkType({}), "Unknown");
    // A candidate without a network type gives the same answer as no candidate.
    EXPECT_EQ(LegacyNetworkType({WebrtcStat{kLocal, {}}}), "Unknown");
    EXPECT_EQ(LegacyNetworkType({local("lan")}), "Ethernet");
    EXPECT_EQ(LegacyNetworkType({local("wlan")}), "WiFi");
    // A type with no name of its own is passed on unchanged.
    EXPECT_EQ(LegacyNetworkType({local("vpn")}), "vpn");
    // Without a local text the remote one is dropped too, so no bare arrow appears.
    EXPECT_EQ(JoinLocalRemote("", "Wifi"), "");
    EXPECT_EQ(JoinLocalRemote("Ethernet", ""), "Ethernet");
}

}  // namespace
}  // namespace vopa
