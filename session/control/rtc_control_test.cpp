/*
 * Drives a control through its public calls with a fake byte stream, a capturing log sink and
 * signal listeners, then checks what was written, logged and published, and in which order.
 * Messages enter through Send, ProcessMessage or HandleControlEvent and may leave as a frame in
 * the stream, as a signal for a part, or as a unit forwarded with the control's id on its route.
 * The control has sigslot signals named Signal... and signals of its own named On...; the fixture
 * records both kinds into one list so that their relative order can be compared. Results are read
 * straight after each call, so the tests rely on synchronous delivery.
 */
#include "session/control/rtc_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/logging/log_level.h"
#include "base/logging/logger.h"
#include "base/signals/signal_connection.h"
#include "base/streams/byte_output_stream.h"
#include "base/testing/capture_sink.h"
#include "proto/frame_reader.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Keeps every write, or refuses them all.
class RecordingStream : public ByteOutputStream {
public:
    // Refusal comes first, so a refused write leaves no entry and doesn't run the hook. An
    // accepted write is stored with its explicit length, which keeps zero bytes inside a frame,
    // and the hook runs afterwards, when the new entry can already be read.
    bool Write(const void* data, uint64_t length) override {
        if (!accept) return false;
        writes.emplace_back(static_cast<const char*>(data), length);
        if (onWrite) onWrite();
        return true;
    }

    bool accept = true;
    // Lets a test mark the moment of a write in the same list as its signals; an empty function is
    // skipped.
    std::function<void()> onWrite;
    std::vector<std::string> writes;
};

// Turns one recorded write back into a message and checks that the write held exactly one frame.
// The checks are EXPECT because the fatal ASSERT forms need a function that returns void, so after
// a failure the caller still gets a message, possibly an incomplete one.
rtcproto::ControlPeer ParseFrame(const std::string& frame) {
    rtcproto::ControlPeer message;
    const auto read = proto::ReadFrame(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()), message);
    EXPECT_EQ(read.status, proto::FrameStatus::Parsed);
    // Bytes left over would mean that a write carried more than its frame.
    EXPECT_EQ(read.consumed, frame.size());
    return message;
}

// A sigslot target that records the units that reach it.
class UnitSlot : public sigslot::has_slots<sigslot::single_threaded> {
public:
    // The unit arrives by reference, so a copy is kept that outlives the call.
    void OnUnit(RtcControl*, rtcproto::ControlPeerAndEvent& unit) { units.push_back(unit); }

    std::vector<rtcproto::ControlPeerAndEvent> units;
};

// A sigslot target that writes its name into a list shared with other targets.
class NamedSlot : public sigslot::has_slots<sigslot::single_threaded> {
public:
    // The list is held by reference and must outlive the slot; the name is stored by value.
    NamedSlot(std::vector<std::string>& fired, std::string name) : fired_(fired), name_(std::move(name)) {}

    // The parameter pack lets one target fit signals with different arguments, which are ignored
    // because the firing order is all that is recorded.
    template <typename... Parts>
    void On(RtcControl*, Parts...) {
        fired_.push_back(name_);
    }

private:
    std::vector<std::string>& fired_;
    const std::string name_;
};

// Gives each test a fresh logger, sink and record of fired signals, since gtest builds a new
// fixture object per test. Controls are locals of the tests, so a test's own reference to a
// control is gone before the members its listeners write to are destroyed.
class RtcControlTest : public ::testing::Test {
protected:
    RtcControlTest() {
        // Several tests compare debug lines, so the rule opens every component down to trace; a
        // higher threshold would leave those lists empty.
        logger->SetLevelRules({Logger::LevelRule(".*", "trace")});
        logger->SetSinks({sink});
    }

    std::shared_ptr<RtcControl> MakeControl(const std::string& id) {
        return std::make_shared<RtcControl>(logger->GetComponent("session"), id);
    }

    // Compares the level for equality, not as a threshold, so asking for Warn leaves Error lines
    // out. Texts keep the order in which the sink holds them, which lets the tests compare
    // handling order.
    std::vector<std::string> Lines(const std::string& component, int32_t level) const {
        std::vector<std::string> out;
        for (const auto& entry : sink->entries()) {
            if (entry.component == component && entry.level == level) out.push_back(entry.text);
        }
        return out;
    }

    // Records the name of every signal that fires, in firing order.
    template <typename Signal>
    void Record(Signal& signal, const std::string& name) {
        // The generic lambda takes whatever arguments the signal passes and drops them. It copies
        // the name because the caller's string may be a temporary.
        connections.push_back(signal.connect([this, name](auto&&...) { fired.push_back(name); }));
    }

    // The sigslot counterpart of Record: sigslot needs an object derived from has_slots, so each
    // call makes a NamedSlot that writes into the same list. The argument types are deduced from
    // the signal and choose the matching On instance.
    template <typename... Parts>
    void RecordSlot(RtcControl::Signal<Parts...>& signal, const std::string& name) {
        // The signal refers to the slot by pointer. Holding the slots through unique_ptr keeps
        // their addresses fixed when the vector grows.
        slots.push_back(std::make_unique<NamedSlot>(fired, name));
        signal.connect(slots.back().get(), &NamedSlot::On<Parts...>);
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink = std::make_shared<testing::CaptureSink>();
    std::vector<signals::connection> connections;
    std::vector<std::string> fired;
    // Declared after fired, so the slots, which refer to that list, are destroyed before it.
    std::vector<std::unique_ptr<NamedSlot>> slots;
};

// Checks the frame with two readers: the C++ frame reader and a Python script that decodes the
// same bytes from a file. A framing error shared by the C++ writer and reader would pass the first
// check and fail the second.
TEST_F(RtcControlTest, SentFrameIsParsedByProtocGeneratedPythonClasses) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    control->SetOutputStream(&stream);

    rtcproto::ControlPeer message;
    message.mutable_auth()->set_access_mask(5);
    message.mutable_media_control()->set_track_id("video-0");
    message.mutable_media_control()->set_suspend(true);
    message.mutable_desktop_client()->mutable_capture_display()->set_pixel_format(rtcproto::PIXEL_FORMAT_I444);
    // The length is given because the literal holds a zero byte; without it the string would end
    // after the first byte and could not come back as 0100ff.
    message.mutable_peer_signal()->set_signal(std::string("\x01\x00\xff", 3));
    message.mutable_ping();
    ASSERT_TRUE(control->Send(message));
    ASSERT_EQ(stream.writes.size(), 1u) << "one write per message";
    // Comparing serialised bytes covers each field set above without naming them again.
    EXPECT_EQ(ParseFrame(stream.writes[0]).SerializePartialAsString(), message.SerializePartialAsString());

    // The process id keeps test processes that run at the same time from sharing a file.
    const auto path = std::filesystem::temp_directory_path() / ("control_frame_" + std::to_string(getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(path, std::ios::binary) << stream.writes[0];
    // Standard error is joined to the output so that a Python failure shows up in the message of
    // the status check.
    const std::string command = std::string(VOPA_SYSTEM_PYTHON) + " " + VOPA_SOURCE_DIR +
                                "/session/control/testing/decode_control_frame.py " + path.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    std::filesystem::remove(path);
    EXPECT_EQ(status, 0) << output;
    // The line opens with the mask 5, the track id, the suspend flag and pixel format 4, then
    // gives the three signal bytes in hex.
    EXPECT_EQ(output, "5 video-0 True 4 0100ff True False\n");
}

// Covers Send while no stream is set. Without local delivery it reports success and hands the unit
// to nobody, even with listeners connected. With local delivery it succeeds if either kind of
// listener exists, and otherwise warns and returns false.
TEST_F(RtcControlTest, SendWithoutAStream) {
    struct Case {
        const char* label;
        bool localDelivery;
        bool slot;
        bool target;
        bool result;
        bool warned;
    };
    const Case cases[] = {
        {"not local, nobody listening", false, false, false, true, false},
        {"not local, both listening", false, true, true, true, false},
        {"local, nobody listening", true, false, false, false, true},
        {"local, only an own-signal target", true, false, true, true, false},
        {"local, only a sigslot slot", true, true, false, true, false},
        {"local, both", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto control = MakeControl("c1");
        UnitSlot slots;
        std::vector<rtcproto::ControlPeerAndEvent> targetUnits;
        if (c.slot) control->SignalControlPeerAndEvent.connect(&slots, &UnitSlot::OnUnit);
        signals::connection target;
        if (c.target) {
            target = control->OnControlPeerAndEvent.connect(
                [&](rtcproto::ControlPeerAndEvent unit) { targetUnits.push_back(unit); });
        }
        // The sink is shared by the cases, so warnings from earlier ones are counted first and
        // subtracted. The third case is the one that raises the count, from 0 to 1.
        const auto warningsBefore = Lines("rtc_control", LogLevel::Warn).size();

        rtcproto::ControlPeer message;
        message.mutable_ping();
        EXPECT_EQ(control->Send(message, c.localDelivery), c.result);

        const auto warnings = Lines("rtc_control", LogLevel::Warn);
        EXPECT_EQ(warnings.size() - warningsBefore, c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(warnings.back(), "Dropping message - stream not available");
        }
        // A connected listener gets a unit only under local delivery: in the second case both are
        // connected, yet both counts stay 0.
        const bool delivered = c.localDelivery && (c.slot || c.target);
        EXPECT_EQ(slots.units.size(), delivered && c.slot ? 1u : 0u);
        EXPECT_EQ(targetUnits.size(), delivered && c.target ? 1u : 0u);
        // Both kinds of listener must see the same unit: the message in peer_out, the other two
        // parts unset, and a route that already holds this control's id. An empty list passes
        // through here because its size was checked above.
        for (const auto* units : {&slots.units, &targetUnits}) {
            for (const auto& unit : *units) {
                EXPECT_THAT(unit.route(), ElementsAre("c1"));
                EXPECT_TRUE(unit.has_peer_out() && unit.peer_out().has_ping());
                EXPECT_FALSE(unit.has_peer_in() || unit.has_event());
            }
        }
    }
}

// With a stream set, the stream's answer decides the result: the refusal comes back from Send as
// false, also for a message with no parts.
TEST_F(RtcControlTest, RefusedWriteFailsTheSend) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    stream.accept = false;
    control->SetOutputStream(&stream);
    EXPECT_FALSE(control->Send(rtcproto::ControlPeer()));
}

// The route is what stops the loop. The first control handles the ping and forwards the unit with
// route "first"; the second handles it and forwards "first", "second"; the first then finds its
// own id and drops the unit. Both counters end at 1, and the single error line comes from that
// third step.
TEST_F(RtcControlTest, ControlsWiredBothWaysHandleAUnitOnceEach) {
    auto first = MakeControl("first");
    auto second = MakeControl("second");
    int firstPings = 0;
    int secondPings = 0;
    const auto a = first->OnPing.connect([&](rtcproto::PingMesg) { ++firstPings; });
    const auto b = second->OnPing.connect([&](rtcproto::PingMesg) { ++secondPings; });
    const auto toSecond = first->OnControlPeerAndEvent.connect(
        [&](rtcproto::ControlPeerAndEvent unit) { second->ProcessMessage(unit); });
    const auto toFirst = second->OnControlPeerAndEvent.connect(
        [&](rtcproto::ControlPeerAndEvent unit) { first->ProcessMessage(unit); });

    rtcproto::ControlPeerAndEvent unit;
    unit.mutable_peer_in()->mutable_ping();
    first->ProcessMessage(unit);

    EXPECT_EQ(firstPings, 1);
    EXPECT_EQ(secondPings, 1);
    EXPECT_THAT(Lines("rtc_control", LogLevel::Error),
                ElementsAre("Dropping message that has already been processed by control: first"));
}

// The route starts with another id to show that the control appends its own at the end instead of
// replacing the list. A different part is used for each direction, so the four steps leave four
// different marks in fired.
TEST_F(RtcControlTest, UnitIsReceivedThenEventThenSentThenForwardedWithTheIdAppended) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    // The hook puts the write into the same ordered list as the signals; without it, its place
    // between event and forwarding would be unknown.
    stream.onWrite = [&] { fired.push_back("sent"); };
    control->SetOutputStream(&stream);
    Record(control->OnPing, "received");
    Record(control->OnRequestStats, "event");
    std::vector<rtcproto::ControlPeerAndEvent> forwarded;
    connections.push_back(control->OnControlPeerAndEvent.connect([&](rtcproto::ControlPeerAndEvent unit) {
        fired.push_back("forwarded");
        forwarded.push_back(unit);
    }));

    rtcproto::ControlPeerAndEvent unit;
    unit.add_route("other");
    unit.mutable_peer_in()->mutable_ping();
    unit.mutable_event()->mutable_request_stats();
    unit.mutable_peer_out()->mutable_auth()->set_access_mask(2);
    control->ProcessMessage(unit);

    EXPECT_THAT(fired, ElementsAre("received", "event", "sent", "forwarded"));
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_THAT(forwarded[0].route(), ElementsAre("other", "c1"));
    // Handling a unit doesn't strip it: the forwarded copy still carries its three parts.
    EXPECT_TRUE(forwarded[0].has_peer_in() && forwarded[0].has_peer_out() && forwarded[0].has_event());
    ASSERT_EQ(stream.writes.size(), 1u);
    EXPECT_EQ(ParseFrame(stream.writes[0]).auth().access_mask(), 2u);
}

// The id stands last in the route, so a check of the first entry alone would miss it. The drop
// comes before the parts are handled: neither the ping signal nor the forwarding fires.
TEST_F(RtcControlTest, UnitAlreadyOnTheRouteIsDroppedWhole) {
    auto control = MakeControl("c1");
    Record(control->OnPing, "received");
    Record(control->OnControlPeerAndEvent, "forwarded");
    rtcproto::ControlPeerAndEvent unit;
    unit.add_route("x");
    unit.add_route("c1");
    unit.mutable_peer_in()->mutable_ping();
    control->ProcessMessage(unit);
    EXPECT_THAT(fired, IsEmpty());
    EXPECT_THAT(Lines("rtc_control", LogLevel::Error),
                ElementsAre("Dropping message that has already been processed by control: c1"));
}

// Calling a mutable_ accessor is enough to mark a submessage present, so the parts stay empty.
// They are set in an order that differs from the handling order, for example audio encoder before
// video encoder, so the tests see the control's order and not the builder's. Both encoder parts,
// the display config and auth pass even with mask 0.
rtcproto::ControlPeer EveryGatedPart() {
    rtcproto::ControlPeer message;
    auto* client = message.mutable_desktop_client();
    client->mutable_input();
    client->mutable_add_media_stream();
    client->mutable_clipboard();
    client->mutable_capture_display();
    client->mutable_pointer_updates_request();
    client->mutable_virtual_display_control();
    client->mutable_physical_screen_control();
    client->mutable_audio_capture_device();
    client->mutable_audio_encoder_control();
    client->mutable_video_encoder_control();
    message.mutable_desktop_server()->mutable_clipboard();
    message.mutable_desktop_server()->mutable_display_config();
    message.mutable_auth();
    return message;
}

// Sends one message with all these parts under three masks and compares what is refused and what
// is published, each in order. A part belongs in one of the two lists, so a gate that is wrongly
// open or closed shows up in both.
TEST_F(RtcControlTest, PartsAreGatedByTheAccessMaskInTheirOrder) {
    struct Case {
        uint32_t mask;
        // Texts are compared letter for letter with the control's log lines, so both have to
        // change together.
        std::vector<std::string> drops;
        std::vector<std::string> fired;
    };
    // Mask 0 refuses nine parts. Mask 0x1 opens six of them and leaves input and both clipboards
    // refused. Mask 0x7 opens these three too, so no drop line remains.
    const Case cases[] = {
        {0,
         {"Dropping input inject because client does not have control access",
          "Dropping pointer update request because client does not have access",
          "Dropping request to view desktop because client does not have access",
          "Dropping request to set captured display because client does not have access",
          "Dropping virtual display control request becasue client does not have access",
          "Dropping client clipboard sync request because client does not have access",
          "Dropping physcial screen control request because client does not have access",
          "Dropping set audio capture device request because client does not have access",
          "Dropping server clipboard sync request because server does not have access"},
         {"video encoder", "audio encoder", "server display config", "SignalAuth", "OnAuth"}},
        {0x1,
         {"Dropping input inject because client does not have control access",
          "Dropping client clipboard sync request because client does not have access",
          "Dropping server clipboard sync request because server does not have access"},
         {"pointer request", "add stream", "capture display", "virtual display", "physical screen",
          "audio device", "video encoder", "audio encoder", "server display config", "SignalAuth", "OnAuth"}},
        {0x7,
         {},
         {"SignalInput", "OnInput", "pointer request", "add stream", "capture display", "virtual display",
          "client clipboard", "physical screen", "audio device", "video encoder", "audio encoder",
          "server clipboard", "server display config", "SignalAuth", "OnAuth"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        // A fresh sink and an emptied list let each case see its own lines and signals alone. The
        // member itself is reassigned because Lines reads through it.
        sink = std::make_shared<testing::CaptureSink>();
        logger->SetSinks({sink});
        fired.clear();
        auto control = MakeControl("c1");
        control->accessMask().SetBits(c.mask);
        // Input and auth are recorded through both signal families, with the sigslot signal
        // expected first; the other parts have one recorder each.
        RecordSlot(control->SignalInput, "SignalInput");
        Record(control->OnInput, "OnInput");
        Record(control->OnPointerUpdatesRequest, "pointer request");
        RecordSlot(control->SignalAddDesktopMediaStream, "add stream");
        Record(control->OnSetCaptureDisplay, "capture display");
        Record(control->OnVirtualDisplayControl, "virtual display");
        RecordSlot(control->SignalClientClipboard, "client clipboard");
        Record(control->OnPhysicalScreenControl, "physical screen");
        Record(control->OnSetAudioCaptureDevice, "audio device");
        Record(control->OnVideoStreamEncoderControl, "video encoder");
        Record(control->OnAudioStreamEncoderControl, "audio encoder");
        RecordSlot(control->SignalServerClipboard, "server clipboard");
        Record(control->OnServerDisplayConfig, "server display config");
        RecordSlot(control->SignalAuth, "SignalAuth");
        Record(control->OnAuth, "OnAuth");

        rtcproto::ControlPeerAndEvent unit;
        *unit.mutable_peer_in() = EveryGatedPart();
        control->ProcessMessage(unit);

        EXPECT_THAT(Lines("rtc_control_peer_in", LogLevel::Error), ElementsAreArray(c.drops));
        EXPECT_THAT(fired, ElementsAreArray(c.fired));
    }
}

// Adds the ping, which EveryGatedPart leaves out, and uses mask 0x7 so that no part is refused
// before its debug line. The server message writes a line of its own, "Desktop Server", ahead of
// its two parts.
TEST_F(RtcControlTest, EveryHandledPartWritesItsDebugLineInHandlingOrder) {
    auto control = MakeControl("c1");
    control->accessMask().SetBits(0x7);
    rtcproto::ControlPeerAndEvent unit;
    *unit.mutable_peer_in() = EveryGatedPart();
    unit.mutable_peer_in()->mutable_ping();
    control->ProcessMessage(unit);
    EXPECT_THAT(Lines("rtc_control_peer_in", LogLevel::Debug),
                ElementsAre("Desktop Input", "Desktop Pointer updates request", "Desktop Add Media Stream",
                            "Desktop set captured display", "Virtual display control", "Desktop Clipboard",
                            "Physical screen control", "Set Audio Capture Device", "Video Stream Encoder Control",
                            "Audio Stream Encoder Control", "Desktop Server", "Server Clipboard",
                            "Server Display Config", "Auth", "Ping"));
}

// The control keeps a merged copy of the two flags, while subscribers get each request unchanged.
// The first request sets both flags to true; the second turns flag_3 off and lacks
// pointer_updates, whose stored value therefore remains true.
TEST_F(RtcControlTest, PointerUpdatesRequestMergesOnlyItsPresentFlags) {
    auto control = MakeControl("c1");
    control->accessMask().SetBits(AccessMask::kView);
    std::vector<rtcproto::PointerUpdatesRequest> published;
    connections.push_back(control->OnPointerUpdatesRequest.connect(
        [&](rtcproto::PointerUpdatesRequest request) { published.push_back(request); }));
    // Builds a new unit per request, so no route or field is carried over from the previous one.
    const auto receive = [&](const rtcproto::PointerUpdatesRequest& request) {
        rtcproto::ControlPeerAndEvent unit;
        *unit.mutable_peer_in()->mutable_desktop_client()->mutable_pointer_updates_request() = request;
        control->ProcessMessage(unit);
    };

    rtcproto::PointerUpdatesRequest full;
    full.set_pointer_updates(true);
    full.set_pointer_id("cursor");
    full.set_flag_3(true);
    receive(full);
    EXPECT_TRUE(control->pointerUpdatesRequest().pointer_updates());
    EXPECT_TRUE(control->pointerUpdatesRequest().flag_3());
    EXPECT_FALSE(control->pointerUpdatesRequest().has_pointer_id()) << "only the two flags are kept";

    rtcproto::PointerUpdatesRequest onlyThird;
    // An explicit false counts as present, unlike a field that was never set; this is what lets a
    // request switch a flag off.
    onlyThird.set_flag_3(false);
    receive(onlyThird);
    EXPECT_TRUE(control->pointerUpdatesRequest().pointer_updates());
    EXPECT_TRUE(control->pointerUpdatesRequest().has_flag_3());
    EXPECT_FALSE(control->pointerUpdatesRequest().flag_3());

    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0].pointer_id(), "cursor") << "subscribers get the request as received";
    EXPECT_FALSE(published[1].has_pointer_updates());
}

// Fields absent from the request keep their previous values, here those of a new control, and add
// no detail line to the log.
TEST_F(RtcControlTest, CaptureDisplayRequestChangesOnlyItsPresentFields) {
    auto control = MakeControl("c1");
    control->accessMask().SetBits(AccessMask::kView);
    rtcproto::ControlPeerAndEvent unit;
    auto* request = unit.mutable_peer_in()->mutable_desktop_client()->mutable_capture_display();
    request->mutable_set_display()->add_displays();
    // mutable_set_display returns the same submessage both times, so the list grows to two
    // displays.
    request->mutable_set_display()->add_displays();
    request->set_pixel_format(rtcproto::PIXEL_FORMAT_I444);
    control->ProcessMessage(unit);

    EXPECT_EQ(control->setDisplay().displays_size(), 2);
    EXPECT_EQ(control->encodingFormat(), rtcproto::PIXEL_FORMAT_I444);
    EXPECT_FALSE(control->retinaCapture());
    EXPECT_FALSE(control->fullRangeColor());
    // The format is logged as its enum number, 4 for PIXEL_FORMAT_I444.
    EXPECT_THAT(Lines("rtc_control_peer_in", LogLevel::Debug),
                ElementsAre("Desktop set captured display", "  Set Display: 2 displays", "  EncodingFormat: 4"));
}

// State addressed to this control is taken over quietly: the mask changes, but
// SignalAccessMaskChanged doesn't fire and no auth message is written, although a stream is set.
// OnStateApplied is the one notice recorded.
TEST_F(RtcControlTest, AppliedStateSetsTheMaskWithoutTellingThePeer) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    control->SetOutputStream(&stream);
    RecordSlot(control->SignalAccessMaskChanged, "mask changed");
    Record(control->OnStateApplied, "state applied");

    rtcproto::ControlEvent event;
    auto* state = event.mutable_control_set_state();
    state->set_target_id("c2");
    state->set_access_mask(0x7);
    state->set_encoding_format(rtcproto::PIXEL_FORMAT_I420_10BIT);
    state->set_retina_capture(true);
    // The state names c2, so this control logs it and leaves its own mask at 0.
    control->HandleControlEvent(event, false);
    EXPECT_EQ(control->accessMask().bits(), 0u) << "another control's state";
    EXPECT_THAT(Lines("rtc_control_state", LogLevel::Debug), ElementsAre("Control state set for: c2"));

    // Changing nothing but the target id makes the same event take effect, which ties the decision
    // to the id.
    state->set_target_id("c1");
    control->HandleControlEvent(event, false);
    EXPECT_EQ(control->accessMask().bits(), 0x7u);
    EXPECT_EQ(control->encodingFormat(), rtcproto::PIXEL_FORMAT_I420_10BIT);
    EXPECT_TRUE(control->retinaCapture());
    EXPECT_THAT(fired, ElementsAre("state applied"));
    EXPECT_THAT(stream.writes, IsEmpty());
    // The line of the ignored event is still in the sink, so it comes first. Detail lines follow
    // for the three fields that were set, in the control's order and not in that of the setters.
    EXPECT_THAT(Lines("rtc_control_state", LogLevel::Debug),
                ElementsAre("Control state set for: c2", "Control state set for: c1", "Control state applying state",
                            "   AccessMask: 7", "   RetinaCapture: Received", "   EncodingFormat: Received"));
}

// Unlike a change announced through the mask's own SignalChanged, a local mask event writes no
// auth message even with a stream set; listeners are still told once.
TEST_F(RtcControlTest, LocalMaskEventSignalsOnceAndSendsNothing) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    control->SetOutputStream(&stream);
    RecordSlot(control->SignalAccessMaskChanged, "mask changed");
    rtcproto::ControlEvent event;
    event.mutable_local_access_mask_changed()->set_access_mask(0x7);
    control->HandleControlEvent(event, true);
    EXPECT_EQ(control->accessMask().bits(), 0x7u);
    EXPECT_THAT(fired, ElementsAre("mask changed"));
    EXPECT_THAT(stream.writes, IsEmpty());
}

// Announces a mask change without a stream and then with one. The listener is told both times,
// while the auth message goes out in the second round, carrying the whole new mask 0x5 and not
// just the added bit.
TEST_F(RtcControlTest, MaskChangeWithAStreamSendsOneAuthMessage) {
    auto control = MakeControl("c1");
    RecordSlot(control->SignalAccessMaskChanged, "mask changed");
    // Setting the bits and announcing the change are separate calls; together they must yield one
    // entry in fired.
    control->accessMask().SetBits(0x1);
    control->accessMask().SignalChanged(control->accessMask());
    EXPECT_THAT(fired, ElementsAre("mask changed")) << "without a stream nothing is sent";

    RecordingStream stream;
    control->SetOutputStream(&stream);
    control->accessMask().SetBits(0x5);
    control->accessMask().SignalChanged(control->accessMask());
    EXPECT_THAT(fired, ElementsAre("mask changed", "mask changed"));
    ASSERT_EQ(stream.writes.size(), 1u);
    rtcproto::ControlPeer expected;
    expected.mutable_auth()->set_access_mask(0x5);
    EXPECT_EQ(ParseFrame(stream.writes[0]).SerializePartialAsString(), expected.SerializePartialAsString());
}

// Resetting clears the stream and the sigslot listener but leaves the control's own target
// connected. Send is called with its default for local delivery and returns true because that
// target takes the unit.
TEST_F(RtcControlTest, ResetOutputStreamKeepsOwnSignalTargets) {
    auto control = MakeControl("c1");
    RecordingStream stream;
    control->SetOutputStream(&stream);
    UnitSlot slot;
    control->SignalControlPeerAndEvent.connect(&slot, &UnitSlot::OnUnit);
    Record(control->OnControlPeerAndEvent, "target");

    control->ResetOutputStream();
    EXPECT_EQ(control->outputStream(), nullptr);
    EXPECT_TRUE(control->Send(rtcproto::ControlPeer()));
    EXPECT_THAT(stream.writes, IsEmpty());
    EXPECT_THAT(slot.units, IsEmpty());
    EXPECT_THAT(fired, ElementsAre("target"));
}

// The parts are published in the control's order, which differs from that of the setters: the
// mouse parts come first although they are set after the statistics.
TEST_F(RtcControlTest, EventPartsArePublishedInHandlingOrderThenForwarded) {
    auto control = MakeControl("c1");
    Record(control->OnRecordStats, "record stats");
    Record(control->OnVirtualDisplaysReconfiguration, "reconfiguration");
    Record(control->OnLocalMouse, "local mouse");
    RecordSlot(control->SignalLocalMouseControl, "local mouse control");
    Record(control->OnActiveConnectionInfos, "active connections");
    Record(control->OnControlPeerAndEvent, "forwarded");

    rtcproto::ControlEvent event;
    event.mutable_record_stats();
    event.mutable_virtual_displays_reconfiguration()->set_reconfiguring(true);
    event.mutable_local_mouse_control();
    event.mutable_local_mouse();
    event.mutable_active_connections()->add_connections();
    // With true the event is forwarded once its parts are handled. With false it is not, since
    // ProcessMessage forwards the whole unit that carried it.
    control->HandleControlEvent(event, true);
    EXPECT_THAT(fired, ElementsAre("local mouse", "local mouse control", "reconfiguration", "record stats",
                                   "active connections", "forwarded"));
    EXPECT_EQ(control->activeConnections().connections_size(), 1);

    // Cleared so that the last entry can come only from the second call.
    fired.clear();
    control->HandleControlEvent(event, false);
    EXPECT_EQ(fired.back(), "active connections") << "events from a unit are not forwarded here";
}

// Checks three results of a forced disconnect: the sigslot listener gets the full error, an info
// line gives the reason and the numeric code, and the control's own target gets a unit with the
// error as its event and this control's id on the route.
TEST_F(RtcControlTest, ForceDisconnectHandsSubscribersTheError) {
    auto control = MakeControl("c1");
    std::vector<rtcproto::ErrorMesg> errors;
    // UnitSlot doesn't fit this signal, whose argument is an error, and NamedSlot keeps no
    // arguments, so the test brings its own target, which stores copies.
    class ErrorSlot : public sigslot::has_slots<sigslot::single_threaded> {
    public:
        explicit ErrorSlot(std::vector<rtcproto::ErrorMesg>& errors) : errors_(errors) {}
        void On(RtcControl*, rtcproto::ErrorMesg& error) { errors_.push_back(error); }

    private:
        std::vector<rtcproto::ErrorMesg>& errors_;
    } slot(errors);
    control->SignalForceDisconnect.connect(&slot, &ErrorSlot::On);
    rtcproto::ControlPeerAndEvent forwarded;
    connections.push_back(control->OnControlPeerAndEvent.connect(
        [&](rtcproto::ControlPeerAndEvent unit) { forwarded = unit; }));

    rtcproto::ErrorMesg error;
    error.set_code(rtcproto::ErrorMesg::CODE_PING_TIMEOUT);
    error.set_text("ping timeout");
    control->ForceDisconnect(error, "ping timeout");

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].SerializePartialAsString(), error.SerializePartialAsString());
    EXPECT_THAT(Lines("rtc_control", LogLevel::Info), ElementsAre("Forcing disconnect: ping timeout - Error: 2"));
    EXPECT_THAT(forwarded.route(), ElementsAre("c1"));
    EXPECT_EQ(forwarded.event().force_disconnect().error().text(), "ping timeout");
}

}  // namespace
}  // namespace vopa
