/*
 * Checks which signal each report raises, with what values and when. The fixture connects a
 * recording slot to every signal; the tests call the callbacks directly and compare `lines` around
 * gui.RunPending(), which plays the GUI thread's turn. Reports therefore wait in the manual runner
 * until a test lets them out. A test without the fixture covers an events object destroyed with a
 * report still queued.
 */
#include "session/rd_client_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "media/bitmap_storage_factory.h"
#include "protocol/testing/minimal_rd_client.h"
#include "transport/testing/fake_transport.h"

namespace vopa {
namespace {

// Every signal of the events object, recorded as one line per emission.
class EventsTest : public ::testing::Test {
protected:
    EventsTest() {
        // The slots below capture this lambda by value, so they stay valid after the constructor
        // has returned.
        auto record = [this](std::string line) { lines.push_back(std::move(line)); };
        connections = {
            events.sessionStateChanged.connect([=](_SessionState s) { record("state " + std::to_string(s)); }),
            events.sessionError.connect([=](int32_t type, int32_t error, const std::string& detail) {
                // The quotes make an empty detail visible, as in "session error 11 7 ''".
                record("session error " + std::to_string(type) + " " + std::to_string(error) + " '" + detail + "'");
            }),
            events.rdError.connect([=](int32_t code, int32_t subcode, const std::string& text) {
                record("rd error " + std::to_string(code) + "." + std::to_string(subcode) + " '" + text + "'");
            }),
            events.frameOnGui.connect([=](const BitmapBuffer&) { record("frame on gui"); }),
            events.frameOnPump.connect([=](const BitmapBuffer&) { record("frame on pump"); }),
            events.displaysChanged.connect([=](const std::vector<MonitorInfo>& displays, const std::string& id) {
                // Records just the number of displays and the selected id, as in "displays 2 b".
                record("displays " + std::to_string(displays.size()) + " " + id);
            }),
            events.serverInitialized.connect([=] { record("server initialized"); }),
            events.remoteClipboardAvailable.connect([=](uint32_t f) { record("available " + std::to_string(f)); }),
            events.remoteClipboardData.connect([=](const std::shared_ptr<DataBuffer>& data, uint32_t format) {
                // Built from pointer and size, because the bytes need not end in a null. An empty
                // buffer leaves two spaces, as in "data  1".
                record("data " + std::string(reinterpret_cast<const char*>(data->data()), data->size()) + " " +
                       std::to_string(format));
            }),
            events.localClipboardRequested.connect([=](uint32_t f) { record("requested " + std::to_string(f)); }),
            events.pointerChanged.connect([=](const std::string& id, const std::shared_ptr<RDPointer>& pointer) {
                record("pointer " + id + (pointer ? " image" : " none"));
            }),
            events.pointerSelected.connect([=](const std::string& id) { record("selected " + id); }),
            events.audioListsChanged.connect([=] { record("audio lists"); }),
            events.mediaStreamsChanged.connect([=] { record("media streams"); }),
        };
    }

    // The order matters: the runner is built on the clock and the events on the runner, and
    // destruction in reverse lets the events go while their runner still exists.
    testing::ManualClock clock;
    testing::ManualThreadRunner gui{clock};
    RDClientEvents events{&gui};
    testing::MinimalRDClient client;
    std::vector<std::string> lines;
    std::vector<signals::connection> connections;
};

TEST_F(EventsTest, EveryReportIsEmittedOnTheGuiRunnerInOrder) {
    client.displays = {MonitorInfo{"a"}, MonitorInfo{"b"}};
    client.selectedDisplayId = "b";
    // The 11 is the type id that the report must carry, read from the transport during the call.
    transport::testing::FakeTransport transport(11, std::make_shared<transport::testing::TransportJournal>());
    events.OnSessionState(nullptr, kSessionConnected);
    // The 7 comes out as the error, while the detail "ignored" must not show up in the recorded
    // line.
    events.OnSessionError(nullptr, &transport, 7, "ignored");
    events.OnRDError(&client, 6, 2, "declined");
    // Three reports are already queued, yet this one's pump emission is recorded first. Its GUI
    // emission keeps its place in the queue, after the rd error.
    events.OnFrame(BitmapBuffer());
    events.OnDisplaysChanged(&client);
    events.OnServerInitialized(&client);
    events.OnRemoteClipboardAvailable(&client, 0x3);
    events.OnRemoteClipboardData(&client, "abc", 3, 0x1);
    events.OnLocalClipboardRequested(&client, 0x4);
    events.OnPointerChanged(&client, "arrow", RDPointer::Create({2, 2}, {0, 0}, 1.0));
    events.OnPointerSelected(&client, "arrow");
    events.OnAudioListsChanged();
    events.OnMediaStreamsChanged();
    // Only the frame reaches the pump side at once.
    EXPECT_EQ(lines, std::vector<std::string>{"frame on pump"});
    // Runs the queued tasks in the order in which they were reported.
    gui.RunPending();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "frame on pump", "state 3",
                         "session error 11 7 ''", "rd error 6.2 'declined'",
                         "frame on gui", "displays 2 b", "server initialized", "available 3", "data abc 1",
                         "requested 4", "pointer arrow image", "selected arrow", "audio lists", "media streams"}));
}

TEST_F(EventsTest, EmptyTextsAndBuffersStayEmpty) {
    // A null text must arrive as an empty string, not crash the copy.
    events.OnRDError(&client, 1, 0, nullptr);
    events.OnRemoteClipboardData(&client, nullptr, 0, 0x1);
    // A copy that cannot be made: the size alone is over what a buffer holds.
    events.OnRemoteClipboardData(&client, "x", DataBuffer::kMaxSize + 1, 0x2);
    gui.RunPending();
    // All three reports still arrive. The two clipboard lines differ only in their format, since
    // both buffers are empty.
    EXPECT_EQ(lines, (std::vector<std::string>{"rd error 1.0 ''", "data  1", "data  2"}));
}

TEST_F(EventsTest, DisplaysAreReadWhenReportedNotWhenEmitted) {
    client.displays = {MonitorInfo{"a"}};
    client.selectedDisplayId = "a";
    events.OnDisplaysChanged(&client);
    // Changes the client between the report and its emission. Displays read late would be recorded
    // as "displays 0 gone" instead of "displays 1 a".
    client.displays.clear();
    client.selectedDisplayId = "gone";
    gui.RunPending();
    EXPECT_EQ(lines, std::vector<std::string>{"displays 1 a"});
}

// Goes without the fixture because the events object has to be destroyed in mid-test while the
// runner lives on.
TEST(RDClientEventsLifetimeTest, ReportsQueuedWhenTheEventsGoAreNeverEmitted) {
    testing::ManualClock clock;
    testing::ManualThreadRunner gui{clock};
    int emitted = 0;
    {
        RDClientEvents events(&gui);
        auto counting = events.serverInitialized.connect([&] { ++emitted; });
        // A null sender will do, as this callback does not use it.
        events.OnServerInitialized(nullptr);
        // Lets the first report through, which proves that the slot is connected; the second is
        // still queued when the scope ends.
        gui.RunPending();
        events.OnServerInitialized(nullptr);
    }
    gui.RunPending();
    // The count would be 2 if the queued report had run after the destroy.
    EXPECT_EQ(emitted, 1);
}

}  // namespace
}  // namespace vopa
