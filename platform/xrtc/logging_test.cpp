// The log hook: library lines reach it with their severities, filtered by
// the hook's level, and without description secrets.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"
#include "rtc_base/logging.h"

namespace vopa::platform {
namespace {

using testing::XrtcHandle;
using testing::XrtcText;

struct Line {
    std::string text;
    int32_t severity;
};

// Everything one log hook hears.
class LogRecorder {
public:
    // Registers in the body, once the mutex and the line list exist, because a line may arrive
    // from another thread as soon as the callback is in place.
    explicit LogRecorder(int32_t level) : logging_(XRTC_Logging_Create(level)) {
        registration_ = XRTC_AddCallback_Logging_OnLog(logging_.get(), this, &OnLog);
    }
    // Ends the registration while the members the callback writes to are still alive.
    ~LogRecorder() { XRTC_Object_Release(registration_); }

    // Leaves null behind, so that the destructor does not release the same registration twice.
    void EndRegistration() { XRTC_Object_Release(std::exchange(registration_, nullptr)); }
    // Returns a copy taken under the lock, since libwebrtc may be logging from its own threads
    // while the test reads.
    std::vector<Line> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::vector<Line> LinesWith(const std::string& text) {
        std::vector<Line> found;
        for (Line& line : lines()) {
            if (line.text.find(text) != std::string::npos) found.push_back(std::move(line));
        }
        return found;
    }

private:
    static void OnLog(void* context, const char* text, int32_t severity) {
        auto& recorder = *static_cast<LogRecorder*>(context);
        std::lock_guard lock(recorder.mutex_);
        // Copies the text into a string at once: the pointer belongs to a local string in the sink
        // and is gone after the call.
        recorder.lines_.push_back({text, severity});
    }

    XrtcHandle<XRTC_LoggingOpaque> logging_;
    void* registration_ = nullptr;
    std::mutex mutex_;
    std::vector<Line> lines_;
};

class XrtcLoggingTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE); }
    // Runs after the test body's locals are gone, so an object still counted here is one that
    // nobody released.
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

// One row: the hook's level, the severity a line is written with, and whether and as what it
// should arrive; severity is unused when heard is false.
struct SeverityCase {
    int32_t level;
    rtc::LoggingSeverity logged;
    bool heard;
    int32_t severity;
};

class XrtcLogSeverityTest : public XrtcLoggingTest, public ::testing::WithParamInterface<SeverityCase> {};

TEST_P(XrtcLogSeverityTest, LinesAtOrAboveTheLevelArriveWithTheirSeverity) {
    const SeverityCase& param = GetParam();
    const std::string marker = "severity-marker-" + std::to_string(param.level) + "-" + std::to_string(param.logged);
    LogRecorder recorder(param.level);
    RTC_LOG_V(param.logged) << marker;
    const std::vector<Line> heard = recorder.LinesWith(marker);
    ASSERT_EQ(heard.size(), param.heard ? 1u : 0u);
    if (param.heard) {
        EXPECT_EQ(heard[0].severity, param.severity);
        EXPECT_NE(heard[0].text.back(), '\n');
    }
}

// The rows sit around the limits of the levels; the error line at warning level shows that a line
// keeps its own severity instead of taking the hook's.
INSTANTIATE_TEST_SUITE_P(Levels, XrtcLogSeverityTest,
                         ::testing::Values(SeverityCase{XRTC_LOG_VERBOSE, rtc::LS_VERBOSE, true, XRTC_LOG_VERBOSE},
                                           SeverityCase{XRTC_LOG_INFO, rtc::LS_VERBOSE, false, 0},
                                           SeverityCase{XRTC_LOG_INFO, rtc::LS_INFO, true, XRTC_LOG_INFO},
                                           SeverityCase{XRTC_LOG_WARNING, rtc::LS_INFO, false, 0},
                                           SeverityCase{XRTC_LOG_WARNING, rtc::LS_WARNING, true, XRTC_LOG_WARNING},
                                           SeverityCase{XRTC_LOG_WARNING, rtc::LS_ERROR, true, XRTC_LOG_ERROR},
                                           SeverityCase{XRTC_LOG_ERROR, rtc::LS_WARNING, false, 0},
                                           SeverityCase{XRTC_LOG_NONE, rtc::LS_ERROR, false, 0}));

TEST_F(XrtcLoggingTest, EndedRegistrationHearsNothingMore) {
    LogRecorder recorder(XRTC_LOG_INFO);
    RTC_LOG(LS_WARNING) << "before-the-end";
    recorder.EndRegistration();
    // The hook itself is still attached to libwebrtc here; only its callback is gone.
    RTC_LOG(LS_WARNING) << "after-the-end";
    EXPECT_EQ(recorder.LinesWith("before-the-end").size(), 1u);
    EXPECT_TRUE(recorder.LinesWith("after-the-end").empty());
}

TEST_F(XrtcLoggingTest, UnknownLevelMakesNoLogging) { EXPECT_EQ(XRTC_Logging_Create(5), nullptr); }

// The values of one kind of SDP attribute ("a=ice-pwd:", ...) in a description.
std::vector<std::string> AttributeValues(const std::string& sdp, const std::string& attribute) {
    std::vector<std::string> values;
    for (size_t at = sdp.find(attribute); at != std::string::npos; at = sdp.find(attribute, at + 1)) {
        const size_t start = at + attribute.size();
        // With "a=ice-pwd:abc\r\n" at 0, start is 10 and the break lies at 13, so 3 characters are
        // taken; without a break the count is huge and substr stops at the end of the text.
        values.push_back(sdp.substr(start, sdp.find("\r\n", start) - start));
    }
    return values;
}

TEST_F(XrtcLoggingTest, ConnectionLogsNoIcePasswordOrFingerprint) {
    // Made before the peers and read after they close, so the lines of setup, connection and
    // shutdown are all searched.
    LogRecorder recorder(XRTC_LOG_VERBOSE);
    std::vector<std::string> secrets;
    {
        testing::XrtcEvents events;
        XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
            XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
        testing::XrtcPeer caller(factory.get(), events);
        testing::XrtcPeer callee(factory.get(), events);
        // Gives the offer a section to negotiate; without one the descriptions would carry no ICE
        // password to look for.
        XrtcHandle<XRTC_DataChannelOpaque> channel = caller.CreateDataChannel("rtc");
        ASSERT_EQ(testing::ConnectXrtcPeers(caller, callee, events), "");
        for (testing::XrtcPeer* peer : {&caller, &callee}) {
            const std::string sdp =
                XrtcText(XRTC_SessionDescription_GetSDP(XRTC_PeerConnection_GetLocalDescription(peer->connection())));
            for (const char* attribute : {"a=ice-pwd:", "a=fingerprint:sha-256 "}) {
                const auto values = AttributeValues(sdp, attribute);
                // An empty list would let the search below pass without looking for anything.
                ASSERT_FALSE(values.empty()) << attribute;
                secrets.insert(secrets.end(), values.begin(), values.end());
            }
        }
    }
    // Likewise a recorder that heard nothing would pass, so a fair number of lines is required
    // first.
    EXPECT_GT(recorder.lines().size(), 10u);
    for (const Line& line : recorder.lines()) {
        for (const std::string& secret : secrets) {
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
        }
    }
}

}  // namespace
}  // namespace vopa::platform
