/*
 * Checks the wrappers against a fake library that counts calls, live objects, references and
 * registrations. Tests make handles through the fake, wrap them, fire events by raw handle and
 * compare what arrives. The fixture resets the fake before a test and expects no live object after
 * it, so a leaked reference fails the test even when its own checks pass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/capture_sink.h"
#include "peer/xrtc/data_channel.h"
#include "peer/xrtc/error.h"
#include "peer/xrtc/logging.h"
#include "peer/xrtc/rtc_configuration.h"
#include "peer/xrtc/string.h"
#include "peer/xrtc/testing/counting_xrtc.h"

namespace {

namespace fake = vopa::testing::counting_xrtc;

// Every test leaves no fake object alive: each reference taken was released.
class XrtcWrappersTest : public ::testing::Test {
protected:
    // The fake's counts are shared by the whole process, so they are cleared here to keep one test
    // from disturbing the next.
    void SetUp() override {
        fake::Reset();
        ASSERT_EQ(fake::LiveObjects(), 0);
    }
    void TearDown() override { EXPECT_EQ(fake::LiveObjects(), 0); }
};

// The wrappers live in an inner scope so that their destructors, too, have run when the calls are
// counted.
TEST_F(XrtcWrappersTest, NullHandlesNeverCallTheLibrary) {
    {
        xrtc::String empty;
        xrtc::String copy(empty);
        xrtc::String moved(std::move(copy));
        EXPECT_EQ(moved.GetData(), "");
        xrtc::DataChannel channel;
        channel.OnMessage([](xrtc::DataBuffer) {});
        channel.OnStateChange([](int32_t) {});
        // With no channel there is nothing to send on, and the returned error is empty rather than
        // a failure.
        EXPECT_FALSE(channel.SendAsync(xrtc::DataBuffer()));
        EXPECT_FALSE(channel.Close());
        EXPECT_EQ(channel.GetLabel().GetData(), "");
        xrtc::DataChannel movedChannel(std::move(channel));
    }
    EXPECT_EQ(fake::Calls(), 0);
}

// Follows the count of one string: 1 when created, 2 with a copy, still 2 after a move, 3 when the
// emptied copy is assigned again, 2 once it is cleared, and 1 after the scope.
TEST_F(XrtcWrappersTest, CopiesShareAndMovesTakeTheReference) {
    xrtc::String text = xrtc::String::Create("hello");
    EXPECT_EQ(fake::References(text.get()), 1);
    {
        xrtc::String copy(text);
        EXPECT_EQ(fake::References(text.get()), 2);
        xrtc::String moved(std::move(copy));
        // Reading the moved-from wrapper is intended: it must hold null, or its destructor would
        // release a reference it no longer has.
        EXPECT_EQ(copy.get(), nullptr);
        EXPECT_EQ(fake::References(text.get()), 2);
        copy = moved;
        EXPECT_EQ(fake::References(text.get()), 3);
        copy = xrtc::String();
        EXPECT_EQ(fake::References(text.get()), 2);
    }
    EXPECT_EQ(fake::References(text.get()), 1);
    // `true` adds a reference to a handle that someone else owns; `false`, as in the channel tests
    // below, adopts the one the handle came with.
    xrtc::String shared(text.get(), true);
    EXPECT_EQ(fake::References(text.get()), 2);
}

TEST_F(XrtcWrappersTest, StringTextIsReadOnceAndTravelsWithCopies) {
    const xrtc::String text = xrtc::String::Create("cached");
    EXPECT_EQ(text.GetData(), "cached");
    // Taken after the first read, whose cost is left open. The second read and the copy's read
    // must both be served from the text already fetched.
    const int64_t afterFirstRead = fake::Calls();
    EXPECT_EQ(text.GetData(), "cached");
    const xrtc::String copy(text);
    EXPECT_EQ(copy.GetData(), "cached");
    // The copy's one call is its reference.
    EXPECT_EQ(fake::Calls(), afterFirstRead + 1);
}

TEST_F(XrtcWrappersTest, ErrorsCarryTheLibraryMessage) {
    xrtc::DataChannel channel(fake::CreateDataChannel("rtc", XRTC_DATA_CHANNEL_CONNECTING), false);
    // A channel that is still connecting refuses to send, which gives a real error to inspect. An
    // Error converts to true when it holds one.
    const xrtc::Error refused = channel.SendAsync(xrtc::DataBuffer::Create(4));
    ASSERT_TRUE(refused);
    EXPECT_TRUE(xrtc::Error::IsError(refused.get()));
    EXPECT_EQ(refused.ToString().GetData(), "channel not open");
    EXPECT_FALSE(xrtc::Error::IsError(nullptr));
}

TEST_F(XrtcWrappersTest, ChannelEventsReachTheRegisteredFunctions) {
    xrtc::DataChannel channel(fake::CreateDataChannel("rtc", XRTC_DATA_CHANNEL_OPEN), false);
    std::vector<std::string> events;
    channel.OnMessage([&](xrtc::DataBuffer message) {
        // The text is built from pointer and size, since a message is plain bytes and need not end
        // in a null.
        events.push_back("message " + std::string(reinterpret_cast<const char*>(message.GetData()), message.GetSize()));
    });
    channel.OnStateChange([&](int32_t state) { events.push_back("state " + std::to_string(state)); });
    channel.OnBufferedAmountChange([&](uint64_t amount) { events.push_back("amount " + std::to_string(amount)); });
    channel.OnSendAsyncError([&](xrtc::Error error) { events.push_back("error " + error.ToString().GetData()); });
    EXPECT_EQ(fake::LiveRegistrations(), 4);

    fake::FireMessage(channel.get(), "abc");
    fake::FireStateChange(channel.get(), XRTC_DATA_CHANNEL_CLOSING);
    fake::FireBufferedAmountChange(channel.get(), 7);
    fake::FireSendAsyncError(channel.get(), "lost");
    // The events must arrive in the order fired, with their values unchanged; CLOSING has the
    // value 2, hence "state 2".
    EXPECT_EQ(events, (std::vector<std::string>{"message abc", "state 2", "amount 7", "error lost"}));
    EXPECT_EQ(channel.GetLabel().GetData(), "rtc");
}

// A second function for the same event replaces the first: one registration remains, and a single
// event yields {2}, not {1, 2}.
TEST_F(XrtcWrappersTest, RegisteringAgainEndsTheFirstRegistration) {
    xrtc::DataChannel channel(fake::CreateDataChannel("rtc", XRTC_DATA_CHANNEL_OPEN), false);
    std::vector<int> calls;
    channel.OnStateChange([&](int32_t) { calls.push_back(1); });
    channel.OnStateChange([&](int32_t) { calls.push_back(2); });
    EXPECT_EQ(fake::LiveRegistrations(), 1);
    fake::FireStateChange(channel.get(), XRTC_DATA_CHANNEL_OPEN);
    EXPECT_EQ(calls, std::vector<int>{2});
}

TEST_F(XrtcWrappersTest, MovedChannelKeepsItsEvents) {
    xrtc::DataChannel source(fake::CreateDataChannel("rtc", XRTC_DATA_CHANNEL_OPEN), false);
    // Kept before the move, because `source` no longer has the handle afterwards while the events
    // are still fired on it.
    XRTC_DataChannelOpaque* handle = source.get();
    int states = 0;
    std::string received;
    source.OnStateChange([&](int32_t) { ++states; });
    source.OnMessage([&](xrtc::DataBuffer message) { received.append(reinterpret_cast<const char*>(message.GetData()), message.GetSize()); });

    xrtc::DataChannel moved(std::move(source));
    EXPECT_EQ(source.get(), nullptr);
    fake::FireStateChange(handle, XRTC_DATA_CHANNEL_CLOSING);
    fake::FireMessage(handle, "late");
    EXPECT_EQ(states, 1);
    EXPECT_EQ(received, "late");
}

// The library may hold the channel beyond its wrapper (a connection keeps
// its channels): the wrapper's functions must not be reached afterwards.
TEST_F(XrtcWrappersTest, KeptRegistrationsEndWithTheWrapperWhileTheObjectLivesOn) {
    // The test keeps this first reference itself. The wrapper below adds a second one, so the
    // channel outlives it and can still fire.
    XRTC_DataChannelOpaque* handle = fake::CreateDataChannel("rtc", XRTC_DATA_CHANNEL_OPEN);
    int states = 0;
    {
        xrtc::DataChannel channel(handle, true);
        channel.OnStateChange([&](int32_t) { ++states; });
        fake::FireStateChange(handle, XRTC_DATA_CHANNEL_OPEN);
    }
    fake::FireStateChange(handle, XRTC_DATA_CHANNEL_CLOSED);
    // Only the event fired inside the scope counts; the one after it found no registration.
    EXPECT_EQ(states, 1);
    // Gives back the test's own reference, without which the fixture would find a live object.
    XRTC_Object_Release(handle);
}

TEST_F(XrtcWrappersTest, ConfigurationKeepsCopiesAndDropsServersBeyondItsSlots) {
    xrtc::RTCConfiguration configuration;
    {
        std::string url = "turn:relay.example:3478";
        configuration.AddIceServer(url, "user", "secret", "relay.example");
        // Overwrites the caller's string, so a configuration that had kept a pointer into it would
        // show the wrong address below.
        url.assign(100, 'x');
    }
    // Server i lands in slot i. The last slot holds host63, so there are 64 slots, and hosts 64 to
    // 69 are dropped without disturbing the earlier ones.
    for (int i = 1; i < 70; ++i) configuration.AddIceServer("stun:host" + std::to_string(i), "", "", "");
    const XRTC_RTCConfiguration& record = configuration.record();
    EXPECT_STREQ(record.ice_servers[0].url, "turn:relay.example:3478");
    EXPECT_STREQ(record.ice_servers[0].credential, "secret");
    EXPECT_STREQ(record.ice_servers[0].hostname, "relay.example");
    EXPECT_STREQ(record.ice_servers[XRTC_MAX_ICE_SERVERS - 1].url, "stun:host63");

    // Five identities are offered for four slots: key3 is in the last one and the fifth pair is
    // dropped.
    for (int i = 0; i < 5; ++i) configuration.AddIdentity("cert" + std::to_string(i), "key" + std::to_string(i));
    EXPECT_STREQ(record.identities[0].certificate_pem, "cert0");
    EXPECT_STREQ(record.identities[XRTC_MAX_IDENTITIES - 1].private_key_pem, "key3");

    // The texts must stay readable through the new object's record; `record` above still refers to
    // the old object.
    xrtc::RTCConfiguration moved(std::move(configuration));
    EXPECT_STREQ(moved.record().ice_servers[0].username, "user");
}

// The mapping does not rise steadily: 40 gives WARNING, while 50 and 60 go back to INFO. A change
// that assumes an ordered scale would break those rows.
TEST_F(XrtcWrappersTest, LibraryLogLevelFollowsTheComponentLevel) {
    const std::vector<std::pair<int32_t, int32_t>> table = {
        {10, XRTC_LOG_VERBOSE}, {20, XRTC_LOG_VERBOSE}, {30, XRTC_LOG_INFO}, {40, XRTC_LOG_WARNING},
        {50, XRTC_LOG_INFO},    {60, XRTC_LOG_INFO},    {255, XRTC_LOG_NONE},
    };
    for (const auto& [componentLevel, libraryLevel] : table) {
        EXPECT_EQ(xrtc::Logging::LibraryLevel(componentLevel), libraryLevel) << componentLevel;
    }
}

TEST_F(XrtcWrappersTest, LibraryLinesReachTheWrtc2Component) {
    auto sink = std::make_shared<vopa::testing::CaptureSink>();
    vopa::Logger::Instance()->SetSinks({sink});
    {
        xrtc::Logging logging;
        // Constructing the object has already set the library's level.
        EXPECT_EQ(fake::LastLoggingLevel(), XRTC_LOG_WARNING);
        fake::FireLog(logging.get(), "a library line");
    }
    // The logger is a single shared instance, so the sink is taken out before the checks, where a
    // failed ASSERT would return early.
    vopa::Logger::Instance()->SetSinks({});
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "wrtc2");
    EXPECT_EQ(entries[0].level, vopa::LogLevel::Info);
    EXPECT_EQ(entries[0].text, "a library line");
}

}  // namespace
