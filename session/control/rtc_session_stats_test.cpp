/*
 * Follows statistics reports through RtcControl. A report text from the peer enters by
 * ProcessMessage and is converted on one runner; the result is posted to a second, manual runner,
 * which a test must pump before the control shows the report. The first fixture drives
 * RtcSessionStats alone with an inline converter, the second a whole RtcSession with real threads.
 * Requests for statistics are answered during the call and land in recorded.
 */
#include "session/control/rtc_session_stats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "base/logging/logger.h"
#include "base/task/thread_runner_std_thread.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/testing/fake_rtc_peer.h"
#include "peer/xrtc/peer_connection_stats.h"
#include "platform/testing/wait_for.h"
#include "session/control/rtc_control.h"
#include "session/control/rtc_session.h"
#include "session/control/testing/engine_stats_reports.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs every task at once, so a conversion is resolved before anyone
// subscribes to its result.
class InlineRunner : public ThreadRunner {
public:
    // The delay is ignored, so even a delayed task has finished when the call returns.
    void RunAsync(Task task, const TimeVal& = {}) override { task(); }
    void RunSync(Task task) override { task(); }
    bool IsCurrentThread() const override { return true; }
};

// Pairs "a" and "b" name the same two candidates: choosing the other pair changes the selected id
// but no address. The codec, outbound-rtp and media-source entries are the ones a partial answer
// repeats.
std::string Report(const std::string& pairId) {
    return R"([{"type":"transport","id":"T","selectedCandidatePairId":")" + pairId + R"("},)"
           R"({"type":"candidate-pair","id":"a","localCandidateId":"L","remoteCandidateId":"R"},)"
           R"({"type":"candidate-pair","id":"b","localCandidateId":"L","remoteCandidateId":"R"},)"
           R"({"type":"local-candidate","id":"L","candidateType":"host","address":"10.1.1.1"},)"
           R"({"type":"remote-candidate","id":"R","candidateType":"host","address":"10.2.2.2"},)"
           R"({"type":"codec","id":"C"},{"type":"outbound-rtp","id":"O"},{"type":"media-source","id":"M"}])";
}

rtcproto::ControlPeerAndEvent PeerStats(const std::string& json) {
    rtcproto::ControlPeerAndEvent unit;
    unit.mutable_peer_in()->mutable_stats()->mutable_peer_connection()->set_stats_json(json);
    return unit;
}

class RtcSessionStatsTest : public ::testing::Test {
protected:
    // The control and the fake peer share the manual runner, so whatever is posted to it waits
    // until a test runs it.
    RtcSessionStatsTest() {
        logger->SetSinks({sink});
        control->SetRunner(&runner);
        peer.runner = &runner;
        stats->Start(peer);
        control->OnRecordStats.connect([this](const rtcproto::StatsMesg& m) { recorded.push_back(m); });
        control->OnRemoteConnectionStats.connect([this](const StatsPeerConnectionJSONPtr&) { ++remoteUpdates; });
    }

    StatsPeerConnectionJSONPtr Parsed(const std::string& text) {
        auto report = std::make_shared<StatsPeerConnectionJSON>(log);
        EXPECT_TRUE(report->Parse(text));
        return report;
    }
    void RequestStats() {
        rtcproto::ControlEvent event;
        event.mutable_request_stats();
        control->HandleControlEvent(event, true);
    }
    // Takes info lines of every component, so an exact match on the result also proves that no
    // other info line was written.
    std::vector<std::string> Infos() const {
        std::vector<std::string> lines;
        for (const auto& entry : sink->entries()) {
            if (entry.level == LogLevel::Info) lines.push_back(entry.text);
        }
        return lines;
    }

    // Members are destroyed bottom up: the runner and the converter are declared before stats,
    // which is handed a pointer to the converter, and so outlive it.
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log = logger->GetComponent("rtc_sess");
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    InlineRunner converter;
    testing::FakeRtcPeer peer;
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(log, "rtc");
    std::unique_ptr<RtcSessionStats> stats = std::make_unique<RtcSessionStats>(log, control, &converter);
    std::vector<rtcproto::StatsMesg> recorded;
    int remoteUpdates = 0;
};

TEST_F(RtcSessionStatsTest, WholeReportAfterEachPairChangeElseTheSendingSide) {
    // Without any report yet, a request records nothing.
    RequestStats();
    EXPECT_TRUE(recorded.empty());
    // The input lists the codec first and puts type before id. The expected text has neither
    // order, so it must be rebuilt from the parsed entries, not cut out of the input.
    const std::string partial =
        R"([{"id":"O","type":"outbound-rtp"},{"id":"M","type":"media-source"},{"id":"C","type":"codec"}])";
    // No pair yet counts as no change from the empty start.
    control->connectionStats() = Parsed(Report(""));
    RequestStats();
    // Traced: "a" after the empty id is a change and gives the whole report, the second "a" the
    // partial one, "b" the whole again, the second "b" the partial. With the request before the
    // loop that makes five texts.
    for (const char* pair : {"a", "a", "b", "b"}) {
        control->connectionStats() = Parsed(Report(pair));
        RequestStats();
    }
    std::vector<std::string> texts;
    for (const auto& m : recorded) {
        EXPECT_FALSE(m.has_video_encoder() || m.has_desktop_capture() || m.has_video_decoder());
        texts.push_back(m.peer_connection().stats_json());
    }
    EXPECT_THAT(texts, ElementsAre(partial, Parsed(Report("a"))->Dump(), partial, Parsed(Report("b"))->Dump(), partial));
}

// Five of the six units carry a report text, the last has none but a decoder part, and just three
// updates may come out. The first report must survive the later ones.
TEST_F(RtcSessionStatsTest, PeerReportsKeepTheFirstAndTheLatest) {
    control->ProcessMessage(PeerStats(Report("a")));
    control->ProcessMessage(PeerStats(Report("a")));
    control->ProcessMessage(PeerStats("[]"));
    control->ProcessMessage(PeerStats(""));
    rtcproto::ControlPeerAndEvent noReport;
    noReport.mutable_peer_in()->mutable_stats()->mutable_video_decoder();
    control->ProcessMessage(noReport);
    control->ProcessMessage(PeerStats(Report("b")));
    // The inline converter is already done here, but its result is still waiting on the manual
    // runner.
    EXPECT_FALSE(control->remoteConnectionStats());
    runner.RunPending();
    EXPECT_EQ(remoteUpdates, 3);
    EXPECT_EQ(control->firstRemoteConnectionStats()->GetSelectedCandidatePairId(), "a");
    EXPECT_EQ(control->remoteConnectionStats()->GetSelectedCandidatePairId(), "b");
    // The two pairs name the same candidates, so the text changed only once.
    EXPECT_THAT(Infos(), ElementsAre(HasSubstr("Remote connection updated: Local:{\"address\":\"10.1.1.1\"")));
}

TEST_F(RtcSessionStatsTest, LinkedWebrtcReportsAreKeptAsTheyAre) {
    std::vector<std::vector<WebrtcStat>> heard;
    control->OnWebrtcStatsUpdated.connect([&](const std::vector<WebrtcStat>& reports) { heard.push_back(reports); });
    std::vector<WebrtcStat> reports(2);
    reports[1].type = 8;
    reports[1].values.push_back({.name = 24, .kind = WebrtcStatValue::kString, .text = "lan"});
    peer.StatsReports(reports);
    ASSERT_EQ(control->webrtcStats().size(), 2u);
    EXPECT_EQ(control->webrtcStats()[1].values[0].text, "lan");
    ASSERT_EQ(heard.size(), 1u);
    // These reports don't stand in for a JSON report, so a request still finds nothing to record.
    EXPECT_FALSE(control->connectionStats());
    RequestStats();
    EXPECT_TRUE(recorded.empty());
}

TEST_F(RtcSessionStatsTest, DestroyedWhileTheConversionRuns) {
    const auto pool = ThreadRunnerStdThread::Create("stats pool");
    // Replaces the fixture's instance, whose inline converter would finish inside ProcessMessage
    // and leave nothing running at the reset.
    stats = std::make_unique<RtcSessionStats>(log, control, pool.get());
    stats->Start(peer);
    std::promise<void> release;
    // Parks the pool's thread, so the conversion queued next can't start before stats is gone. The
    // future is shared because a plain one would make the lambda move-only.
    pool->RunAsync([gate = release.get_future().share()] { gate.wait(); });
    control->ProcessMessage(PeerStats(Report("a")));
    stats.reset();
    release.set_value();
    // An empty synchronous task works as a barrier: once it returns, the conversion queued ahead
    // of it has run, and RunPending can deliver whatever it posted.
    pool->RunSync([] {});
    runner.RunPending();
    EXPECT_EQ(remoteUpdates, 0);
    EXPECT_FALSE(control->remoteConnectionStats());
}

// A session whose statistics conversions run on thread pool 0.
class RtcSessionStatisticsTest : public ::testing::Test {
protected:
    RtcSessionStatisticsTest() {
        logger->SetSinks({sink});
        peer->runner = &runner;
        session->Start(peer);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<testing::FakeRtcPeer> peer = std::make_shared<testing::FakeRtcPeer>();
    std::shared_ptr<RtcSession> session =
        std::make_shared<RtcSession>(logger->GetComponent("main"), &runner, clock.AsClock());
};

TEST_F(RtcSessionStatisticsTest, EngineReportReachesTheControlAndThePeer) {
    const auto& reports = testing::EngineStatsReports::Shared();
    ASSERT_EQ(reports.error, "");
    const auto& control = session->control();
    int updates = 0;
    control->OnConnectionStats.connect([&](const StatsPeerConnectionJSONPtr&) { ++updates; });
    std::vector<rtcproto::StatsMesg> recorded;
    control->OnRecordStats.connect([&](const rtcproto::StatsMesg& m) { recorded.push_back(m); });

    // The same report twice: both count as updates, but the connection line must be logged once,
    // since its text did not change.
    peer->StatsReady(reports.caller);
    peer->StatsReady(reports.caller);
    // The conversion finishes on another thread and posts its result here, so the wait has to pump
    // the runner on each try; waiting alone would never see an update.
    ASSERT_TRUE(platform::testing::WaitFor([&] {
        runner.RunPending();
        return updates == 2;
    }));
    EXPECT_EQ(control->connectionStats()->GetConnectionType(), "Direct");
    std::vector<std::string> used;
    for (const auto& entry : sink->entries()) {
        if (entry.text.starts_with("Connection updated")) used.push_back(entry.component + " " + entry.text);
    }
    EXPECT_THAT(used, ElementsAre(HasSubstr("rtc_sess Connection updated: Using Cand: Local:{\"address\":\"127.0.0.1\"")));

    rtcproto::ControlEvent request;
    request.mutable_request_stats();
    control->HandleControlEvent(request, true);
    // This is the first request, so the selected pair counts as changed and the whole report is
    // recorded.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].peer_connection().stats_json(), control->connectionStats()->Dump());
}

// A large report from the peer is still being parsed on thread pool 0 when
// the session goes; its result must touch nothing of the session.
TEST_F(RtcSessionStatisticsTest, SessionDestroyedWhileAPeerReportIsConverted) {
    // Twenty thousand entries keep the parser busy well past the reset below. The transport entry
    // comes last, without a trailing comma, to close the array as valid JSON.
    std::string report = "[";
    for (int i = 0; i < 20000; ++i) report += R"({"type":"codec","id":")" + std::to_string(i) + R"(","channels":2},)";
    report += R"({"type":"transport","selectedCandidatePairId":"a"}])";
    session->control()->ProcessMessage(PeerStats(report));
    session.reset();
    // The conversion's own log component goes with its task.
    ASSERT_TRUE(platform::testing::WaitFor([&] { return logger->ComponentCount() == 0; }));
    // Runs what the finished conversion posted, now that the session it was meant for no longer
    // exists.
    runner.RunPending();
}

}  // namespace
}  // namespace vopa
