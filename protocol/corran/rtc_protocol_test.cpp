/*
 * Checks what a protocol client answers, logs and refuses while it has no usable transport. The
 * pump is a manual runner, so posted work runs only when a test calls RunPending, and a sink
 * catches the log text the tests look for.
 */
#include "protocol/corran/rtc_protocol.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "transport/testing/fake_transport.h"

namespace vopa {
namespace {

class RTCProtocolTest : public ::testing::Test {
protected:
    RTCProtocolTest() { logger_->SetSinks({sink_}); }

    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    // Declared before `pump_`, which is constructed from it.
    testing::ManualClock clock_;
    testing::ManualThreadRunner pump_{clock_};
};

TEST_F(RTCProtocolTest, TransportWithoutAPeerConnectionIsRefused) {
    RTCProtocol client(logger_->GetComponent("rdsess"));
    client.SetPumpRunner(&pump_);
    transport::testing::FakeTransport transport(11, std::make_shared<transport::testing::TransportJournal>());
    EXPECT_LT(client.TransportReady(&transport), 0);
    EXPECT_TRUE(sink_->HasText("Transport is ready but has no peer connection to run the session on"));
    EXPECT_EQ(client.peer(), nullptr);
}

TEST_F(RTCProtocolTest, ClientBeforeItsTransportAnswersItsStartingState) {
    RTCProtocol client(logger_->GetComponent("rdsess"));
    client.SetPumpRunner(&pump_);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(client.GetRemoteServerInfo(), (_RDRemoteServerInfo{0, 3, 0, 0, 0x10}));
    EXPECT_TRUE(client.GetDisplays().empty());
    EXPECT_EQ(client.GetSelectedDisplayId(), "");
    EXPECT_EQ(client.GetMaxAudioChannels(), 2);
    EXPECT_NE(client.GetAudioStreamPuller(), nullptr);
    // Without a transport the buffers may be null: nothing is consumed and the result is 0, not an
    // error.
    EXPECT_EQ(client.Consume(nullptr, nullptr), 0);
    client.Disconnect(true);
    // Destroyed before any transport: nothing is posted anywhere.
}

TEST_F(RTCProtocolTest, LogComponentsAreChildrenOfTheSessions) {
    { RTCProtocol client(logger_->GetComponent("rdsess")); }
    // Made once, they stay known to the logger by their names.
    for (const char* name : {"rtc_proto", "rtc_proto_key", "rtc_proto_clip", "rtc_proto_multipartner",
                             "rtc_proto_pointer", "rtc_proto_vdisp"})
        EXPECT_NE(logger_->GetComponent(name), nullptr) << name;
    // Nothing should be pending: a client made and destroyed without a runner or transport has
    // posted no work.
    pump_.RunPending();
    EXPECT_EQ(pump_.wakeUps(), 0);
}

TEST_F(RTCProtocolTest, RefusedStreamSettingsAreLoggedAndNotSent) {
    RTCProtocol client(logger_->GetComponent("rdsess"));
    // No pump runner is set yet, so this refusal has to be logged during the call itself. The
    // codec's refusal is looked for only after the pump has run.
    client.SetPixelFormat("desktopvideo", 15);
    EXPECT_TRUE(sink_->HasText("Bad pixel format"));
    client.SetPumpRunner(&pump_);
    client.SetAudioCodec("desktopaudio", 4);
    pump_.RunPending();
    EXPECT_TRUE(sink_->HasText("Unkown audio codec type: 4"));
    client.SetAudioCodec("desktopaudio", 3);  // accepted; nothing to send it on yet
    pump_.RunPending();
    // Accepted although there is no transport to send it on.
    EXPECT_TRUE(client.SetVideoEncoder("desktopvideo", "vp8"));
}

}  // namespace
}  // namespace vopa
