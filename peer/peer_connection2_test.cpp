/*
 * Drives PeerConnection2 through its public interface and checks what comes out: signals, return
 * values and log texts caught by a sink. The tests of a single connection cover set-up, closing,
 * timers and the event log. The pair tests join two connections by feeding each one's peer signals
 * to the other's ProcessPeerMessage, and one of them talks to a Python aiortc process instead.
 * Work posted to the connection runs on a manual runner, so a test has to pump it, mostly through
 * Serve, before it can see results that arrive later. Time on that runner moves when a test
 * advances the manual clock, while the engine's own network work takes real time and is polled
 * for. Signal handlers are connected before Initialize so that nothing emitted during set-up is
 * missed.
 */
#include "peer/peer_connection2.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/video_codec.h"
#include "media/audio/rtc_audio_track.h"
#include "peer/testing/der_identity.h"
#include "peer/testing/pushed_video_source.h"
#include "platform/testing/file_status.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"

namespace vopa {
namespace {

using Reason = RtcPeerInterface::CloseReason;

// Builds the payload a closing peer would send, in the same framing that ProcessPeerMessage reads,
// so a test can play the remote side without a second connection.
std::string CloseNotice(Reason reason) {
    connect::PeerConnectionMesg message;
    message.mutable_close()->set_reason(reason);
    return *proto::EncodeFrame(message);
}

// The reverse of CloseNotice. Gives -1 both for a payload that does not parse and for a message
// without a close part, so an offer or a candidate taken by mistake shows up as -1 in `notices`.
int NoticeReason(const std::string& payload) {
    connect::PeerConnectionMesg message;
    const auto read = proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()), message);
    return read.status == proto::FrameStatus::Parsed && message.has_close() ? message.close().reason() : -1;
}

// The error of the close event a stream emits.
struct CloseListener : sigslot::has_slots<> {
    // `closeError` stays -1 until a close event comes, which lets a test tell "not closed yet"
    // from any reason the connection passes on. Events without the close bit are ignored.
    void OnEvent(rtc::StreamInterface*, int events, int error) {
        if (events & rtc::SE_CLOSE) closeError = error;
    }
    int closeError = -1;
};

// Fixture for one connection without a live remote side. It connects the handlers but leaves
// Initialize to the test, which chooses the certificate and may first change log levels or the
// environment.
class PeerConnection2Test : public ::testing::Test {
protected:
    // Silences the engine's own debug output. The texts that Count looks at come from the
    // connection's logger, which this setting does not touch.
    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }

    void SetUp() override {
        logger->SetSinks({sink});
        connection->Closed.connect([this](Reason reason) { closes.push_back(reason); });
        // Setting `handled` takes the payload, so it does not go out as a peer signal as well.
        // Tests rely on this split: a taken notice lands in `notices` and leaves `peerSignals` at
        // 0.
        directSend = connection->DirectSend.connect([this](const std::string& data, bool& handled) {
            notices.push_back(NoticeReason(data));
            handled = true;
        });
        connection->PeerSignal.connect(
            [this](RtcPeerInterface::PeerSignalType, const std::string&, const std::string&) { ++peerSignals; });
    }

    // The private key is the valid one each time; a test breaks the set-up by passing a bad
    // certificate. The single STUN server gives the discovery one entry, which the "1 servers" log
    // text checks.
    void Initialize(const std::string& certificate) {
        connection->Initialize(&runner, certificate, identity.key, {{"stun:stun.test:3478?transport=udp", "", "", ""}},
                               "c0nnect1", "auth", 3, 0, 0, rtc::ProxyInfo());
    }
    // Runs posted work until `condition` holds.
    bool Serve(const std::function<bool()>& condition) {
        // Pending work runs before each look at the condition, so a result that was already posted
        // is seen in the first round. Gives false when the wait runs out, which is why callers
        // wrap it in ASSERT_TRUE.
        return platform::testing::WaitFor([&] {
            runner.RunPending();
            return condition();
        });
    }
    // Matches whole log texts, not parts of them. A message with a variable tail needs a prefix
    // search instead, as in the bitrate test.
    size_t Count(const std::string& text) {
        const auto texts = sink->texts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::DerIdentity identity = testing::MakeDerIdentity();
    // Declared after the clock, the runner and the logger, so it is destroyed before them: members
    // go in reverse order of declaration.
    std::unique_ptr<PeerConnection2> connection =
        std::make_unique<PeerConnection2>(logger->GetComponent("pc_server"));
    signals::connection directSend;
    std::vector<int> closes;
    std::vector<int> notices;
    int peerSignals = 0;
};

// Also pins down that the variant with a channel config gives no stream even after a successful
// set-up, whereas CreateDataChannelStream does in the next test. The discovery is started within
// Initialize, hence no Serve before the count.
TEST_F(PeerConnection2Test, AnswersAsTheRtcv2BackEnd) {
    Initialize(identity.certificate);
    EXPECT_TRUE(connection->HasRtcV2Features());
    EXPECT_EQ(connection->GetBackendType(), 8);
    EXPECT_EQ(connection->GetConnectionId(), "c0nnect1");
    EXPECT_EQ(connection->GetAuthCode(), "auth");
    EXPECT_EQ(connection->GetThreadRunner(), &runner);
    EXPECT_EQ(connection->GetState(), RtcPeerInterface::kStateNew);
    EXPECT_EQ(connection->CreateDataChannelStreamWithConfig("rtc", {}), nullptr);
    EXPECT_EQ(Count("Starting turn Discovery..."), 1u);
}

// The first Close decides the reason. The second one, with another reason, adds no signal, no
// notice and no log line, so each list holds a single 5.
TEST_F(PeerConnection2Test, CloseTwiceEndsOnceAndTellsAKnownPeer) {
    Initialize(identity.certificate);
    connection->ConnectToPeer("peer-1");
    const auto stream = connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    CloseListener listener;
    stream->SignalEvent.connect(&listener, &CloseListener::OnEvent);
    EXPECT_TRUE(connection->OwnsStream(stream));
    connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_ANSWER_TIMEOUT);
    EXPECT_EQ(closes, std::vector<int>{5});
    EXPECT_EQ(notices, std::vector<int>{5});
    EXPECT_EQ(peerSignals, 0);
    EXPECT_EQ(Count("Closing. Reason:5"), 1u);
    // The connection lets go of the stream within Close, while the test's own reference keeps it
    // alive for the event that is still to come.
    EXPECT_FALSE(connection->OwnsStream(stream));
    EXPECT_EQ(connection->CreateDataChannelStream("rtc"), nullptr);
    // The close event may come on a later turn of the runner, so it is polled for instead of being
    // expected right after Close.
    EXPECT_TRUE(Serve([&] { return listener.closeError != -1; })) << "the stream closes";
    EXPECT_EQ(listener.closeError, 5) << "with the connection's reason";
}

TEST_F(PeerConnection2Test, UntakenNoticeGoesOutAsAPeerSignal) {
    Initialize(identity.certificate);
    // With no one left to set `handled`, the notice falls back to the PeerSignal route. No data
    // channel was made and no work was run, so the notice is the one signal counted.
    directSend.disconnect();
    connection->ConnectToPeer("peer-1");
    connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_DISCONNECT_TIMEOUT);
    EXPECT_EQ(peerSignals, 1);
}

// Without ConnectToPeer or an incoming message there is no peer id to address, so the notice is
// left out. The owner still gets Closed with the reason.
TEST_F(PeerConnection2Test, NoNoticeWithoutAPeer) {
    Initialize(identity.certificate);
    connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    EXPECT_EQ(closes, std::vector<int>{5});
    EXPECT_TRUE(notices.empty());
}

// A message that comes while the discovery runs is kept and handled afterwards. The close then
// carries the peer's reason, 10, and `notices` stays empty because the peer already knows that it
// closed.
TEST_F(PeerConnection2Test, PeerMessagesWaitForTurnDiscoveryAndAClosingPeerIsNotAnswered) {
    Initialize(identity.certificate);
    connection->ProcessPeerMessage("peer-1", CloseNotice(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_10));
    // The sender becomes the peer as soon as its message comes in, although the message itself has
    // not been handled yet, as the empty `closes` shows.
    EXPECT_EQ(connection->GetPeerId(), "peer-1");
    EXPECT_TRUE(closes.empty());
    ASSERT_TRUE(Serve([&] { return !closes.empty(); }));
    EXPECT_EQ(closes, std::vector<int>{10});
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Count("Turn discovery done"), 1u);
    // The discovered servers went into the connection's configuration.
    EXPECT_EQ(Count("Updating turn config: 1 servers"), 1u);
    // A substring search, so that the text is found with whatever details follow it.
    for (const std::string& text : sink->texts()) EXPECT_EQ(text.find("Could not set updated config"), std::string::npos);
}

TEST_F(PeerConnection2Test, AnUnreadablePeerMessageClosesWithReasonSix) {
    Initialize(identity.certificate);
    // With the discovery over, the message is handled inside ProcessPeerMessage itself, so
    // `closes` can be checked without another Serve.
    ASSERT_TRUE(Serve([&] { return Count("Turn discovery done") == 1; }));
    connection->ProcessPeerMessage("peer-1", std::string("\x05\xff\xff", 3));
    EXPECT_EQ(closes, std::vector<int>{6});
}

TEST_F(PeerConnection2Test, TheConnectTimerClosesAConnectionThatGetsNoAnswer) {
    Initialize(identity.certificate);
    connection->SetConnectTimeout(TimeVal{3, 0});
    connection->ConnectToPeer("peer-1");
    // Makes the 3 s timer due at once instead of waiting for real time to pass. It fires in Serve,
    // which runs the pending work, and the known peer is told the same reason 2.
    clock.Advance(TimeVal{3, 0});
    ASSERT_TRUE(Serve([&] { return !closes.empty(); }));
    EXPECT_EQ(closes, std::vector<int>{2});
    EXPECT_EQ(notices, std::vector<int>{2});
}

// A failed set-up stops before the discovery and leaves an object that behaves as closed: it gives
// no streams, yet Close still reports to the owner. No notice goes out although ConnectToPeer
// named a peer, unlike in the next test, where an incoming offer is answered with one.
TEST_F(PeerConnection2Test, AnIdentityThatIsNotDerStopsTheSetUp) {
    Initialize("not a certificate");
    EXPECT_EQ(Count("Could not covert cert to pem"), 1u);
    EXPECT_EQ(Count("Could not add identity"), 1u);
    EXPECT_EQ(Count("Starting turn Discovery..."), 0u);
    EXPECT_EQ(connection->CreateDataChannelStream("rtc"), nullptr);
    connection->ConnectToPeer("peer-1");
    connection->Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    // Its owner still learns of the end, so that it can let the connection go.
    EXPECT_EQ(closes, std::vector<int>{5});
    EXPECT_TRUE(notices.empty());
}

// Uses a real offer from aiortc, so the refusal cannot be put down to a malformed message, which
// would close with reason 6. Reason 7 goes both to the owner and to the peer that made the offer.
TEST_F(PeerConnection2Test, AnOfferToAConnectionWhoseSetUpFailedIsRefusedAndClosesIt) {
    Initialize("not a certificate");
    platform::testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER, "--offer"});
    ASSERT_TRUE(aiortc.started());
    // The Python process has to start and build its offer in real time, which the manual clock
    // does not affect; hence the generous limit.
    const std::optional<std::string> offerLine = aiortc.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(offerLine);
    Json::Value offerJson;
    ASSERT_TRUE(Json::Reader().parse(*offerLine, offerJson));
    connect::PeerConnectionMesg offer;
    offer.mutable_session_description()->set_sdp_type(offerJson["type"].asString());
    offer.mutable_session_description()->set_sdp(offerJson["sdp"].asString());
    // The failed set-up started no discovery to wait for, so the message is refused within this
    // call and the counts below need no Serve.
    connection->ProcessPeerMessage("aiortc", *proto::EncodeFrame(offer));
    EXPECT_EQ(Count("Peer message refused: the connection was never set up"), 1u);
    EXPECT_EQ(closes, std::vector<int>{7});
    EXPECT_EQ(notices, std::vector<int>{7});
    // Closed, it takes nothing more.
    connection->ProcessPeerMessage("aiortc", *proto::EncodeFrame(offer));
    EXPECT_EQ(closes, std::vector<int>{7});
}

TEST_F(PeerConnection2Test, APayloadThatIsNotExactlyOneMessageClosesWithReasonSix) {
    const std::string notice = CloseNotice(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_10);
    // A byte more; and a tag 0 that ends the message before its length does.
    std::string endedEarly = notice + std::string(1, '\0');
    // The first byte holds the message length. Raised by one, it takes in the appended zero byte:
    // a length of n becomes n + 1, and the zero now lies inside the message instead of after it.
    endedEarly[0] = static_cast<char>(endedEarly[0] + 1);
    // The first payload keeps its length and has one byte left over; the second has a matching
    // length but stops early inside. Both must count as unreadable and close with 6, not with the
    // 10 they carry.
    for (const std::string& payload : {notice + std::string(1, '\0'), endedEarly}) {
        closes.clear();
        // A closed connection takes no more messages, so each payload needs a fresh one. SetUp is
        // called again because the handlers belong to the connection just replaced.
        connection = std::make_unique<PeerConnection2>(logger->GetComponent("pc_server"));
        SetUp();
        Initialize(identity.certificate);
        connection->ProcessPeerMessage("peer-1", payload);
        ASSERT_TRUE(Serve([&] { return !closes.empty(); }));
        EXPECT_EQ(closes, std::vector<int>{6});
    }
}


// SetBitrates takes start, minimum, maximum, while the engine wants minimum, maximum, start.
// Handed over in call order, the first call would give the engine a minimum of 500000 and a
// maximum of 300000, which it refuses. Zero refusals therefore shows that the values were
// reordered.
TEST_F(PeerConnection2Test, BitratesReachTheEngineAsMinimumMaximumStart) {
    Initialize(identity.certificate);
    const auto refusals = [&] {
        size_t count = 0;
        // `rfind(prefix, 0) == 0` tests whether the text begins with the prefix, since the
        // engine's own error text follows it. The comparison adds 1 for a match and 0 otherwise.
        for (const std::string& text : sink->texts()) count += text.rfind("Could not set bitrates: ", 0) == 0;
        return count;
    };
    connection->SetBitrates(500000, 300000, 20000000);
    connection->SetBitrates(500000, std::nullopt, 20000000);
    EXPECT_EQ(refusals(), 0u);
    // The engine refuses a minimum above the maximum.
    connection->SetBitrates(500000, 20000000, 300000);
    EXPECT_EQ(refusals(), 1u);
}

// The event log goes into this user's temporary folder, here a fresh one.
class PeerConnection2EventLogTest : public PeerConnection2Test {
protected:
    // Has to run before Initialize, which is where the connection decides whether to open the
    // event log. The rule raises the detail of that one log component and leaves the others alone.
    void LogEventsAtDebugLevel() { logger->SetLevelRules({Logger::LevelRule("pc2_eventlog", "debug")}); }
    // Gives an empty string for a missing file too, so a test that needs the file to exist has to
    // check that separately, as the file mode test does.
    std::string Content(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    platform::testing::ScopedTempDir temp;
    // Uses the path of `temp`, so it must stay declared after it. The base fixture has already
    // constructed the connection by then, which does no harm because the folder is looked up in
    // Initialize.
    platform::testing::ScopedEnvironment tmpdir{"TMPDIR", temp.path()};
    const std::string folder = temp.path() + "/vopa-" + std::to_string(::geteuid()) + "/pc2stats";
    const std::string file = folder + "/rtcevents.log";
};

// Without the level rule not even the folder is made, so a normal run leaves nothing on disk.
TEST_F(PeerConnection2EventLogTest, AboveDebugLevelNothingIsWritten) {
    Initialize(identity.certificate);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(Count("Saving rtc event log: " + file), 0u);
}

TEST_F(PeerConnection2EventLogTest, AtDebugLevelEachConnectionWritesTheOwnerOnlyFileAnew) {
    LogEventsAtDebugLevel();
    Initialize(identity.certificate);
    EXPECT_EQ(Count("Saving rtc event log: " + file), 1u);
    // This libwebrtc is built without the event log, so the file stays empty.
    EXPECT_EQ(Count("Could not start event log"), 1u);
    EXPECT_EQ(platform::testing::ModeOf(folder), 0700u);
    EXPECT_EQ(platform::testing::ModeOf(file), 0600u);

    // The temporary stream is flushed and closed at the end of this statement, so the text is on
    // disk before the second connection starts. If that connection appended or kept the file, the
    // text would show up in Content below.
    std::ofstream(file) << "an earlier log";
    PeerConnection2 second(logger->GetComponent("pc_server"));
    second.Initialize(&runner, identity.certificate, identity.key, {}, "c0nnect2", "", 3, 0, 0, rtc::ProxyInfo());
    EXPECT_EQ(Count("Saving rtc event log: " + file), 2u);
    EXPECT_EQ(Content(file), "");
    second.Close(connect::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
}

// Someone else could have put a link where the log goes. Opening must not write through it: the
// link stays a link and its target keeps its text. The "Saving" line is logged in this case too,
// so it does not prove that anything was written.
TEST_F(PeerConnection2EventLogTest, ALinkAtTheFilePathIsNotFollowed) {
    LogEventsAtDebugLevel();
    std::filesystem::create_directories(folder);
    const std::string victim = temp.WriteFile("victim", "keep me");
    std::filesystem::create_symlink(victim, file);
    Initialize(identity.certificate);
    EXPECT_EQ(Count("Saving rtc event log: " + file), 1u);
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(Content(victim), "keep me");
}

TEST_F(PeerConnection2EventLogTest, ATemporaryFolderThatCannotBeUsedIsReported) {
    LogEventsAtDebugLevel();
    // Points TMPDIR at a regular file, in which no folder can be created. The event log is
    // optional, so the failure is logged and the set-up goes on to the discovery, as the last
    // check shows.
    platform::testing::ScopedEnvironment unusable{"TMPDIR", temp.WriteFile("not-a-folder")};
    Initialize(identity.certificate);
    EXPECT_EQ(Count("Could not create event log path"), 1u);
    EXPECT_EQ(Count("Starting turn Discovery..."), 1u);
}

// Two connections on one runner whose payloads travel through the peer signals.
class PeerConnection2PairTest : public ::testing::Test {
protected:
    // One end of the pair with what it has sent and received. The handlers made in Wire keep
    // references to these objects, so a Side must stay where it is while its connection lives.
    struct Side {
        std::unique_ptr<PeerConnection2> connection;
        std::vector<std::string> sentTypes;
        std::vector<rtc::scoped_refptr<ConnectStreamInterface>> incoming;
        std::vector<int> closes;
        // While set, what this side sends waits in `held`.
        bool hold = false;
        // Nothing forwards these payloads by itself, even once `hold` is cleared: the test hands
        // them to the other side. Their types are still recorded in `sentTypes`.
        std::vector<std::string> held;
        // Handed over at set-up.
        Pc2MediaFactories factories;
        std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>> tracks;
    };

    static void SetUpTestSuite() { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }

    void SetUp() override {
        logger->SetSinks({sink});
        // Lets the most detailed texts through to the sink. Session descriptions are logged at
        // that level, and a test counts them.
        logger->SetLevelRules({Logger::LevelRule(".*", "sensitive")});
        // Both sides are wired before either is initialized. The first call refers to a callee
        // that has no connection yet; that works because the handler looks it up when a payload is
        // delivered.
        Wire(caller, callee, "peer-caller");
        Wire(callee, caller, "peer-callee");
        for (Side* side : {&caller, &callee}) {
            // Moves the factories out of the Side, so a derived fixture has to fill them in its
            // constructor. In a test body it would be too late.
            side->connection->Initialize(&runner, identity.certificate, identity.key, {}, "c0nnect1", "", 4, 0, 0,
                                         rtc::ProxyInfo(), std::move(side->factories));
        }
    }
    void TearDown() override {
        // Closes while the runner and both sides still exist, then runs what the closing posted. A
        // side that the test already closed is not affected by the second Close.
        for (Side* side : {&caller, &callee}) side->connection->Close(Reason::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
        runner.RunPending();
    }

    // What `from` sends reaches `to` as coming from `fromId`, on a later turn of the runner.
    void Wire(Side& from, Side& to, const std::string& fromId) {
        // Gives the connection the runner's own clock. Timeouts and the statistics timer then
        // follow the same manual time as the tasks.
        from.connection = std::make_unique<PeerConnection2>(logger->GetComponent("pc_server"), clock.AsClock());
        from.connection->PeerSignal.connect(
            [this, &from, &to, fromId](RtcPeerInterface::PeerSignalType type, const std::string&, const std::string& data) {
                from.sentTypes.push_back(std::to_string(type));
                // Returning the void result of push_back is a short way to store the payload and
                // leave before it is delivered.
                if (from.hold) return from.held.push_back(data);
                // Posted rather than called directly, so one connection is not entered from inside
                // the other's signal. The payload is copied because the argument is a reference
                // that may be gone by that later turn.
                runner.RunAsync([&to, fromId, data] { to.connection->ProcessPeerMessage(fromId, data); });
            });
        from.connection->IncomingStream.connect(
            [&from](rtc::scoped_refptr<ConnectStreamInterface> stream, const std::string& label) {
                // Keeps just the channels the tests open themselves; a channel with another label
                // would otherwise shift `incoming[0]`.
                if (label == "rtc") from.incoming.push_back(stream);
            });
        from.connection->Closed.connect([&from](Reason reason) { from.closes.push_back(reason); });
        from.connection->TrackAdded.connect([&from](RtcPeerInterface::MediaTrackType type, const std::string& id) {
            from.tracks.emplace_back(type, id);
        });
    }

    bool Serve(const std::function<bool()>& condition) {
        return platform::testing::WaitFor([&] {
            runner.RunPending();
            return condition();
        });
    }
    // Counts the texts that contain `part`, at most once each, unlike the exact match in the other
    // fixture. The lines searched for here end in candidates, descriptions or codec names.
    size_t Count(const std::string& part) {
        size_t count = 0;
        for (const std::string& text : sink->texts()) count += text.find(part) != std::string::npos;
        return count;
    }
    // Collects until `size` bytes are there or Serve gives up, and returns what it has. The result
    // of Serve is not needed: a short or overlong string fails the caller's comparison.
    std::string ReadAll(ConnectStreamInterface& stream, size_t size) {
        std::string out;
        Serve([&] {
            char buffer[4096];
            size_t read = 0;
            // Empties the stream before the runner gets its next turn. The 100000 bytes of the
            // first test take at least 25 reads of 4096, and any read other than a success ends
            // the round until more data has come in.
            while (out.size() < size && stream.Read(buffer, sizeof(buffer), &read, nullptr) == rtc::SR_SUCCESS) {
                out.append(buffer, read);
            }
            return out.size() >= size;
        });
        return out;
    }

    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    testing::DerIdentity identity = testing::MakeDerIdentity();
    Side caller;
    Side callee;
    // Payloads a test took from the caller's direct send.
    std::vector<std::string> callerTaken;
};

TEST_F(PeerConnection2PairTest, NegotiateThroughPeerSignalsAndMoveBytesBothWays) {
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(stream);
    // Each end opens on its own, so both are awaited before bytes are written: first the caller's
    // stream and the arrival at the callee, then the callee's end.
    ASSERT_TRUE(Serve([&] { return !callee.incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    ASSERT_TRUE(Serve([&] { return callee.incoming[0]->GetState() == rtc::SS_OPEN; }));
    EXPECT_EQ(callee.connection->GetPeerId(), "peer-caller");
    EXPECT_EQ(caller.sentTypes.front(), "0");
    EXPECT_EQ(callee.sentTypes.front(), "1");
    EXPECT_GE(Count("Sending candidate: "), 2u);
    // Sensitive only: never above level 10.
    EXPECT_EQ(Count("Sending Session Description: v=0"), 2u);

    // Much larger than one read, so the comparison also shows that the pieces arrive complete and
    // in order.
    const std::string there(100000, 'x');
    size_t written = 0;
    ASSERT_EQ(stream->Write(there.data(), there.size(), &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(ReadAll(*callee.incoming[0], there.size()), there);
    const std::string back = "back again";
    ASSERT_EQ(callee.incoming[0]->Write(back.data(), back.size(), &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(ReadAll(*stream, back.size()), back);

    // The caller's close reaches the callee, which sends nothing back.
    caller.connection->Close(Reason::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    // Taken before the notice is delivered, since delivery waits for the runner. An unchanged
    // number afterwards shows that the callee did not answer the close with a notice of its own.
    const size_t calleeSent = callee.sentTypes.size();
    ASSERT_TRUE(Serve([&] { return !callee.closes.empty(); }));
    EXPECT_EQ(callee.closes, std::vector<int>{5});
    EXPECT_EQ(callee.sentTypes.size(), calleeSent);
}

// The manual clock moves only when the test says, so each second is one request.
TEST_F(PeerConnection2PairTest, StatisticsArriveEverySecondOnceConnectingAndNoneAfterClose) {
    std::vector<std::string> reports;
    caller.connection->StatsReady.connect(
        [&](const xrtc::PeerConnectionStats& report) { reports.push_back(report.ToJSON().GetData()); });
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(Serve([&] { return !callee.incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    // The channel is open, but manual time has not moved, so not even the first request is due.
    runner.RunPending();
    EXPECT_TRUE(reports.empty());

    clock.Advance(TimeVal{1, 0});
    ASSERT_TRUE(Serve([&] { return reports.size() == 1; }));
    Json::Value report;
    // The report is a JSON array with one object per statistic. Looking for the open channel and a
    // succeeded candidate pair shows that it describes this live connection and is not just
    // well-formed.
    ASSERT_TRUE(Json::Reader().parse(reports[0], report));
    bool channel = false, succeededPair = false;
    for (const Json::Value& entry : report) {
        channel |= entry["type"].asString() == "data-channel" && entry["label"].asString() == "rtc";
        succeededPair |= entry["type"].asString() == "candidate-pair" && entry["state"].asString() == "succeeded";
    }
    EXPECT_TRUE(channel) << reports[0];
    EXPECT_TRUE(succeededPair) << reports[0];
    clock.Advance(TimeVal{1, 0});
    ASSERT_TRUE(Serve([&] { return reports.size() == 2; }));

    // Due right after the next request, so that request's answer is still on
    // its way when the connection closes.
    runner.RunAsync(
        [&] { caller.connection->Close(Reason::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED); },
        TimeVal{1, 0});
    clock.Advance(TimeVal{1, 0});
    runner.RunPending();
    EXPECT_EQ(caller.closes, std::vector<int>{5});
    // Three more intervals would bring three more requests if the timer still ran. The real wait
    // of 500 ms that follows also gives the answer still under way time to arrive; it has to be
    // dropped, leaving the count at 2.
    clock.Advance(TimeVal{3, 0});
    EXPECT_FALSE(platform::testing::WaitFor(
        [&] {
            runner.RunPending();
            return reports.size() > 2;
        },
        std::chrono::milliseconds(500)));
}

TEST_F(PeerConnection2PairTest, CandidatesBeforeTheAnswerAreQueuedAndAPolicyCanRefuseThem) {
    int refusedLocal = 0;
    caller.connection->CandidatePolicy.connect([&](const RtcIceCandidate&, bool remote, bool& allowed) {
        // Despite its name the counter takes in each local candidate asked about. The first makes
        // it 1, and 1 > 1 refuses it; from the second on, 2 > 1 allows it. One refusal is thus
        // certain, and the pair can still connect with the candidates that follow.
        if (!remote) ++refusedLocal, allowed = refusedLocal > 1;
    });
    caller.hold = true;
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    // The offer and a candidate reach the callee in one turn of the runner,
    // before its answer can be set: the candidate has to wait for it.
    ASSERT_TRUE(Serve([&] { return caller.held.size() >= 2; }));
    ASSERT_EQ(caller.sentTypes.front(), std::to_string(RtcPeerInterface::kPeerSignalOffer));
    // From here on new signals take the normal route. The held ones are handed over in a plain
    // loop with no runner turn in between, which is what makes the candidate overtake the answer.
    caller.hold = false;
    for (const std::string& data : caller.held) callee.connection->ProcessPeerMessage("peer-caller", data);
    ASSERT_TRUE(Serve([&] { return !callee.incoming.empty() && stream->GetState() == rtc::SS_OPEN; }));
    EXPECT_EQ(Count("Not sending candidate due to policy: "), 1u);
    EXPECT_EQ(Count("Processing queued remote candidates"), 1u);
    EXPECT_GE(Count(" (queued)"), 1u);
}

TEST_F(PeerConnection2PairTest, AnOfferFromASecondPeerIsIgnored) {
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(Serve([&] { return !callee.incoming.empty(); }));
    connect::PeerConnectionMesg message;
    message.mutable_session_description()->set_sdp_type("offer");
    message.mutable_session_description()->set_sdp("v=0\r\n");
    // Handled within the call, so the log can be checked right away. The offer must neither
    // replace the peer id nor disturb the negotiation that has already taken place.
    callee.connection->ProcessPeerMessage("someone-else", *proto::EncodeFrame(message));
    EXPECT_EQ(Count("Peer id changed mid-connection"), 1u);
    EXPECT_EQ(callee.connection->GetPeerId(), "peer-caller");
}

TEST_F(PeerConnection2PairTest, QueuedVideoCodecChangesWaitForTheStableStateInCallOrder) {
    // Holding the offer back keeps the caller waiting for an answer for as long as the test needs,
    // so that both codec changes fall into that state.
    caller.hold = true;
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(Serve([&] { return !caller.sentTypes.empty(); }));
    // The offer is out, the answer not yet in.
    EXPECT_TRUE(caller.connection->SetSendingVideoCodec("video", kVideoCodecVP9));
    EXPECT_TRUE(caller.connection->SetSendingVideoCodec("video", kVideoCodecAV1));
    EXPECT_EQ(Count("Not processing queued set-sending-codec because state is not stable"), 2u);
    EXPECT_EQ(Count("Could not find negotiated video codec"), 0u);
    caller.hold = false;
    for (const std::string& data : caller.held) callee.connection->ProcessPeerMessage("peer-caller", data);
    // The pair has no video sender, so each queued change ends in this message once the answer is
    // in. That makes the moment and the order of processing visible without any media.
    ASSERT_TRUE(Serve([&] { return Count("Could not find negotiated video codec") == 2; }));
    std::vector<std::string> applied;
    for (const std::string& text : sink->texts()) {
        if (text.rfind("Could not find negotiated video codec", 0) == 0) applied.push_back(text);
    }
    EXPECT_EQ(applied, (std::vector<std::string>{"Could not find negotiated video codec for stream:video codec:VP9",
                                                 "Could not find negotiated video codec for stream:video codec:AV1"}));
    // Without a sending audio track nothing was negotiated to pick from.
    EXPECT_FALSE(caller.connection->SetAudioCodec("audio", 1));
    EXPECT_EQ(Count("Could not find negotiated audio codec for stream:audio codec:opus"), 1u);
    EXPECT_FALSE(caller.connection->SetAudioCodec("audio", 4));
    EXPECT_EQ(Count("Unknown codec: 4"), 1u);
}

// aiortc answers the offer in one JSON line and echoes what the channel carries;
// it takes our candidates from its connectivity checks.
TEST_F(PeerConnection2PairTest, AnAiortcPeerAnswersAndEchoesTheDataChannel) {
    platform::testing::LineProcess aiortc({"/usr/bin/python3", VOPA_AIORTC_DATA_CHANNEL_PEER});
    ASSERT_TRUE(aiortc.started());
    // Takes each payload before it can become a peer signal, so the callee of the fixture stays
    // out of this test. Later candidates also end up in `callerTaken` and are not passed on.
    caller.connection->DirectSend.connect([&](const std::string& data, bool& handled) {
        callerTaken.push_back(data);
        handled = true;
    });
    caller.connection->ConnectToPeer("aiortc");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    ASSERT_TRUE(Serve([&] { return !callerTaken.empty(); }));
    connect::PeerConnectionMesg offer;
    ASSERT_EQ(proto::ReadFrame(std::span(reinterpret_cast<const uint8_t*>(callerTaken[0].data()), callerTaken[0].size()), offer).status,
              proto::FrameStatus::Parsed);
    Json::Value offerJson;
    offerJson["type"] = offer.session_description().sdp_type();
    offerJson["sdp"] = offer.session_description().sdp();
    Json::StreamWriterBuilder oneLine;
    // The peer reads one line per message. An empty indentation keeps the JSON on one line, and
    // the line breaks within the SDP are escaped by the writer.
    oneLine["indentation"] = "";
    ASSERT_TRUE(aiortc.WriteLine(Json::writeString(oneLine, offerJson)));
    const std::optional<std::string> answerLine = aiortc.ReadLine(std::chrono::seconds(30));
    ASSERT_TRUE(answerLine);
    Json::Value answerJson;
    ASSERT_TRUE(Json::Reader().parse(*answerLine, answerJson));
    connect::PeerConnectionMesg answer;
    answer.mutable_session_description()->set_sdp_type(answerJson["type"].asString());
    answer.mutable_session_description()->set_sdp(answerJson["sdp"].asString());
    caller.connection->ProcessPeerMessage("aiortc", *proto::EncodeFrame(answer));
    ASSERT_TRUE(Serve([&] { return stream->GetState() == rtc::SS_OPEN; }));

    const std::string bytes(8000, 'e');
    size_t written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), bytes.size(), &written, nullptr), rtc::SR_SUCCESS);
    EXPECT_EQ(ReadAll(*stream, bytes.size()), bytes);
}

// The engine asks the factories a connection is given.
class CountingEncoderFactory : public xrtc::VopaVideoEncoderFactoryBase {
public:
    // The counter belongs to the fixture and must outlive the factory. It is atomic because the
    // engine may ask from one of its own threads.
    explicit CountingEncoderFactory(std::atomic<int>& asked) : asked_(asked) {}
    // Makes no encoder: the test looks at the negotiation and the choice of codec, not at encoded
    // pictures.
    std::unique_ptr<xrtc::VopaVideoEncoderBase> CreateEncoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override {
        ++asked_;
        // Returning the built-in list keeps the negotiation as it would be with the engine's own
        // formats, so counting is the one difference.
        return BuiltInSupportedFormats();
    }

private:
    std::atomic<int>& asked_;
};

// The receiving counterpart, given to the callee. It counts in the same way and makes no decoder.
class CountingDecoderFactory : public xrtc::VopaVideoDecoderFactoryBase {
public:
    explicit CountingDecoderFactory(std::atomic<int>& asked) : asked_(asked) {}
    std::unique_ptr<xrtc::VopaVideoDecoderBase> CreateDecoder(const xrtc::SdpVideoFormat&) override { return nullptr; }
    std::vector<xrtc::SdpVideoFormat> GetSupportedFormats() override {
        ++asked_;
        return BuiltInSupportedFormats();
    }

private:
    std::atomic<int>& asked_;
};

class PeerConnection2MediaPairTest : public PeerConnection2PairTest {
protected:
    // Runs before SetUp, which moves the factories into the connections. The caller sends the
    // video and the callee receives it, so each gets just the factory for its role.
    PeerConnection2MediaPairTest() {
        caller.factories.videoEncoder = std::make_unique<CountingEncoderFactory>(encoderAsks);
        callee.factories.videoDecoder = std::make_unique<CountingDecoderFactory>(decoderAsks);
    }

    // The codec the caller's sender of `trackId` sends with, as the engine has it.
    std::string SendingCodec(const std::string& trackId) {
        for (const xrtc::RtpTransceiver& transceiver : caller.connection->engineConnection()->GetTransceivers()) {
            const xrtc::RtpSender sender = transceiver.GetSender();
            // Other senders, such as those of the audio tracks, are skipped. If no sender has the
            // track, the result is the empty string, which matches no codec name.
            if (sender.GetTrack().GetId().GetData() != trackId) continue;
            const auto parameters = sender.GetParameters();
            // The first entry is taken as the codec in use; the ones after it are alternatives.
            return parameters->codec_count > 0 ? parameters->codecs[0].name : "";
        }
        return "";
    }

    std::atomic<int> encoderAsks{0};
    std::atomic<int> decoderAsks{0};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
};

TEST_F(PeerConnection2MediaPairTest, LocalStreamsReachThePeerAsTracksAndCodecChangesReachTheEngine) {
    caller.connection->ConnectToPeer("peer-callee");
    const auto stream = caller.connection->CreateDataChannelStream("rtc");
    // Neither a video source nor an audio track is given, so there is nothing to add and the call
    // is refused, even though both ids are filled in.
    EXPECT_FALSE(caller.connection->AddStreams("s", "v1", nullptr, "a1", nullptr, false));
    EXPECT_EQ(Count("Trying to add empty streams"), 1u);
    auto owned = std::make_unique<testing::PushedVideoSource>(starts, stops);
    // Taken before the ownership moves into the connection, because the test pushes pictures
    // through it later. It may be used only while the caller still keeps the source.
    testing::PushedVideoSource* source = owned.get();
    ASSERT_TRUE(caller.connection->AddStreams(
        "s", "v1", std::move(owned), "a1",
        rtc::make_ref_counted<RtcAudioTrack>(logger->GetComponent("test"), "a1"), true));
    // Suspended from the start.
    EXPECT_EQ(stops.load(), 1);
    EXPECT_EQ(starts.load(), 0);
    // Adding tracks announces a new negotiation, so the change is queued at once, before the
    // runner has had a turn. Applying it now would find no negotiated video codec.
    EXPECT_TRUE(caller.connection->SetSendingVideoCodec("v1", kVideoCodecVP9));
    EXPECT_EQ(Count("Not processing queued set-sending-codec"), 1u);

    ASSERT_TRUE(Serve([&] { return callee.tracks.size() == 2; }));
    // The order in which the two tracks arrive does not matter to the test, so they are sorted by
    // type and then by id before the comparison.
    std::sort(callee.tracks.begin(), callee.tracks.end());
    EXPECT_EQ(callee.tracks, (std::vector<std::pair<RtcPeerInterface::MediaTrackType, std::string>>{
                                 {RtcPeerInterface::kMediaTrackAudio, "a1"}, {RtcPeerInterface::kMediaTrackVideo, "v1"}}));
    // The label plays no part in the lookup; the track id decides. Audio tracks are not found this
    // way, as the next check shows.
    EXPECT_NE(callee.connection->FindMediaTrack("any label", "v1"), nullptr);
    EXPECT_EQ(callee.connection->FindMediaTrack("s", "a1"), nullptr);
    EXPECT_EQ(Count("Track added: v1(video)"), 1u);
    EXPECT_EQ(Count("Track added: a1(audio)"), 1u);

    // The queued change waited for the stable state; the engine sends with
    // it from the next negotiation on, which another local track starts.
    ASSERT_TRUE(Serve([&] { return Count("Signaling state changed: 0") >= 1; }));
    // The queued change has been taken up, but the engine still reports the codec of the finished
    // negotiation.
    EXPECT_EQ(SendingCodec("v1"), "VP8");
    // An empty video id and no source add an audio track alone. It serves to start the negotiation
    // in which VP9 takes effect.
    ASSERT_TRUE(caller.connection->AddStreams(
        "s", "", nullptr, "a2", rtc::make_ref_counted<RtcAudioTrack>(logger->GetComponent("test"), "a2"), false));
    ASSERT_TRUE(Serve([&] { return SendingCodec("v1") == "VP9"; }));
    EXPECT_EQ(Count("Could not find negotiated video codec"), 0u);
    // The negotiated stereo Opus carries "stereo=1", which the engine's own
    // Opus does not list: it is still the codec asked for.
    EXPECT_TRUE(caller.connection->SetAudioCodec("a1", 1));
    EXPECT_FALSE(caller.connection->SetAudioCodec("a1", 3));
    EXPECT_EQ(Count("Could not find negotiated audio codec for stream:a1 codec:multiopus"), 1u);

    EXPECT_TRUE(caller.connection->SuspendLocalVideo("v1", false));
    // The first start of the source: it was added suspended, so nothing has run it before this.
    EXPECT_EQ(starts.load(), 1);
    // Pictures pushed in now make the engine pick an encoder, which the
    // selector reports through the connection's own signal.
    std::mutex encodersLock;
    std::vector<std::string> encoders;
    signals::connection current = caller.connection->VideoEvents.CurrentEncoder.connect(
        [&](const std::string& id, VideoCodec codec) {
            std::lock_guard lock(encodersLock);
            encoders.push_back(id + " " + CodecName(codec));
        });
    BitmapBuffer picture;
    picture.rect = {0, 0, 320, 240};
    ASSERT_TRUE(Serve([&] {
        // Pushes a new picture in each round, since a single early one may not be enough to make
        // the engine choose an encoder. The current time gives each push a fresh timestamp.
        source->Push(picture, XRTC_Clock_GetCurrentNtpTimeMS());
        std::lock_guard lock(encodersLock);
        return !encoders.empty();
    }));
    // The handler refers to the local list and lock, but the connection lives on until TearDown.
    // It has to be disconnected before these locals go out of scope.
    current.disconnect();
    EXPECT_EQ(encoders.front(), "v1 VP9");
    // No stream has this id, so the call gives false and logs the id together with the requested
    // state.
    EXPECT_FALSE(caller.connection->SuspendLocalVideo("v2", true));
    EXPECT_EQ(Count("Could not suspend local video stream: id:v2 suspend:true"), 1u);

    EXPECT_GT(encoderAsks.load(), 0);
    EXPECT_GT(decoderAsks.load(), 0);
    // Not the client's own decoder factory.
    EXPECT_EQ(callee.connection->GetVideoDecoderFactory(), nullptr);

    // The remote video records go with Close, and a closed connection adds nothing.
    callee.connection->Close(Reason::PeerConnectionCloseMesg_CloseReason_CLOSE_REASON_STREAM_CLOSED);
    EXPECT_EQ(callee.connection->FindMediaTrack("s", "v1"), nullptr);
    EXPECT_FALSE(callee.connection->AddStreams("s", "", nullptr, "a2",
                                               rtc::make_ref_counted<RtcAudioTrack>(logger->GetComponent("test"), "a2"),
                                               false));
}

// Tests ForwardVideoEvents without a connection, between two plain sets of signals. The strings
// show that the arguments pass through unchanged, and the optionals show that what a handler fills
// in comes back to the emitter.
TEST(Pc2VideoEventForwardTest, EventsReachThePeerSignalsAndAnswersGoBackWhileTheForwardsLive) {
    RtcPeerInterface::VideoEventSignals from;
    RtcPeerInterface::VideoEventSignals to;
    std::vector<std::string> seen;
    to.CurrentEncoder.connect([&](const std::string& id, VideoCodec codec) {
        seen.push_back(id + " current " + CodecName(codec));
    });
    to.AvailableBitrate.connect([&](const std::string& id, int64_t bitrate, std::optional<VideoCodec>& choice) {
        seen.push_back(id + " bitrate " + std::to_string(bitrate));
        choice = kVideoCodecAV1;
    });
    // Leaves its choice unset on purpose: `sizeChoice` must stay empty, so the forwarding may not
    // make up an answer of its own.
    to.ResolutionChange.connect([&](const std::string& id, int32_t width, int32_t height, std::optional<VideoCodec>&) {
        seen.push_back(id + " size " + std::to_string(width) + "x" + std::to_string(height));
    });
    to.EncoderBroken.connect([&](const std::string& id, std::optional<VideoCodec>& choice) {
        seen.push_back(id + " broken");
        choice = kVideoCodecVP8;
    });
    // Held by pointer so that the test can end the forwarding at a chosen point while both sets of
    // signals live on.
    auto forwards = std::make_unique<SignalConnections>("unknown", nullptr);
    ForwardVideoEvents(*forwards, from, to);
    std::optional<VideoCodec> bitrateChoice;
    std::optional<VideoCodec> sizeChoice;
    std::optional<VideoCodec> brokenChoice;
    from.CurrentEncoder("v1", kVideoCodecVP8);
    from.AvailableBitrate("v1", 250000, bitrateChoice);
    from.ResolutionChange("v1", 1920, 1080, sizeChoice);
    from.EncoderBroken("v1", brokenChoice);
    EXPECT_EQ(seen, (std::vector<std::string>{"v1 current VP8", "v1 bitrate 250000", "v1 size 1920x1080", "v1 broken"}));
    EXPECT_EQ(bitrateChoice, kVideoCodecAV1);
    EXPECT_EQ(sizeChoice, std::nullopt);
    EXPECT_EQ(brokenChoice, kVideoCodecVP8);

    // Destroying the connections ends the forwarding. The event emitted next has no way to `to`,
    // so `seen` keeps the four entries from before.
    forwards.reset();
    from.CurrentEncoder("v1", kVideoCodecVP8);
    EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace vopa
