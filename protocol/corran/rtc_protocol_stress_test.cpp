/*
 * Runs a protocol client on real threads against a fake peer, so that races between the pump, a
 * worker thread and the test's own thread get a chance to show. Both tests take the same path: a
 * transport is handed over on the pump, a first peer-info message is consumed, then a worker loop
 * and a loop of setter calls run side by side until an atomic flag ends them. Messages are
 * received, consumed and taken out on the pump alone. Teardown has an order too: join the worker,
 * destroy the client on the pump, then drain the peer's runner.
 */
#include <event2/buffer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/logging/logger.h"
#include "base/pump/libevent_setup.h"
#include "base/task/thread_runner_std_thread.h"
#include "peer/testing/fake_rtc_peer.h"
#include "proto/rtc/session.pb.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/testing/peer_transport.h"

namespace vopa {
namespace {

// A peer whose desktop video track the test drives.
class TrackPeer : public testing::FakeRtcPeer {
public:
    // Whatever track is asked for, the answer is the same signal, so a test delivers a decoded
    // frame by calling `frames` itself.
    FrameSignal* FindMediaTrack(const std::string&, const std::string&) override { return &frames; }
    FrameSignal frames;
};

// Puts the message's byte length in front of it as a base-128 varint, low seven bits first. A
// length of 300 becomes 0xAC 0x02: 300 & 0x7F is 0x2C, with 0x80 set because more follows, and 300
// >> 7 leaves 2.
std::string Framed(const rtcproto::ControlPeer& message) {
    const std::string bytes = message.SerializeAsString();
    std::string framed;
    for (uint64_t length = bytes.size(); ; length >>= 7) {
        framed.push_back(static_cast<char>((length & 0x7F) | (length >= 0x80 ? 0x80 : 0)));
        // Checked after the push, so a length of zero still writes its one byte.
        if (length < 0x80) break;
    }
    return framed + bytes;
}

// The displays stand side by side: with a count of 3, "display-3" starts at x 2048. "display-1" is
// the current one, so the count must be at least 1 for it to be in the list.
std::string Displays(int count) {
    rtcproto::ControlPeer message;
    auto& config = *message.mutable_desktop_server()->mutable_display_config();
    config.set_current_display_id("display-1");
    for (int i = 0; i < count; ++i) {
        auto& display = *config.add_displays();
        display.set_id("display-" + std::to_string(i + 1));
        display.mutable_bounds()->set_x(1024 * i);
        display.mutable_bounds()->set_y(0);
        display.mutable_bounds()->set_width(1024);
        display.mutable_bounds()->set_height(768);
    }
    return Framed(message);
}

// The pump reads the host's display configurations, each answered with
// sends and applying what was queued, while another thread changes every
// setting and reads every list: the pump alone writes the stream, the lists
// are read under their locks.
TEST(RTCProtocolStressTest, SettingsAndReadsRacingTheHostsMessages) {
    // The peer's thread pings through the same locked output buffer.
    SetUpLibeventOnce();
    // The peer and the client take plain pointers to these runners. Declared first, the runners
    // are destroyed last.
    auto pump = ThreadRunnerStdThread::Create("pump");
    auto peerRunner = ThreadRunnerStdThread::Create("peer");
    auto peer = std::make_shared<testing::FakeRtcPeer>();
    peer->runner = peerRunner.get();
    peer->peerId = "host-1";
    testing::PeerTransport transport(peer);
    auto client = std::make_unique<RTCProtocol>(Logger::Create()->GetComponent("rdsess"));
    client->SetPumpRunner(pump.get());
    int ready = -1;
    // RunSync returns once the closure has run, which is why a plain int captured by reference is
    // enough here.
    pump->RunSync([&] { ready = client->TransportReady(&transport); });
    ASSERT_EQ(ready, 0);
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    transport.GetBuffers(&input, &output);

    std::atomic<bool> done{false};
    std::atomic<size_t> sentBytes{0};
    std::thread host([&] {
        rtcproto::ControlPeer info;
        info.mutable_peer_info()->set_protocol_version(1);
        info.mutable_peer_info()->mutable_video_encoders()->add_encoders()->set_encoder_id("vp8");
        const std::string first = Framed(info);
        pump->RunSync([&] {
            transport.Receive(first);
            client->Consume(input, output);
        });
        // 1 + i % 3 cycles through 1, 2 and 3 displays, so the list both grows and shrinks under
        // its readers.
        for (int i = 0; i < 300; ++i) {
            const std::string frame = Displays(1 + i % 3);
            pump->RunSync([&] {
                transport.Receive(frame);
                EXPECT_EQ(client->Consume(input, output), 0);
                // Taking the sent bytes out each round keeps them from piling up over 300 rounds;
                // their number is all the test needs.
                sentBytes += transport.TakeSent().size();
            });
        }
        done = true;
    });
    const std::vector<MonitorInfo> layout = {MonitorInfo{"display-1", {0, 0}, {800, 600}, {0, 0}, true, false, 0, 100}};
    size_t reads = 0;
    // The remainders make successive rounds ask for different values, for example maximum rates
    // from 10 to 29, so that a setting is not just repeated.
    for (int i = 0; !done; ++i) {
        client->SetMonitorLayout(layout);
        client->SetPixelFormat("desktopvideo", i % 2 ? 14 : 16);
        client->SetVideoEncoder("desktopvideo", "vp8");
        client->SetMaxFps(10 + i % 20);
        client->SendConnectionControl(1000000 + i);
        client->SetScreenUpdatesSuppressed(i % 2 == 0);
        client->LockScreen(i % 3 == 0);
        client->SetVirtualDisplays(i % 2 ? VirtualDisplaySet{} : VirtualDisplaySet{{{640, 480, 60}}});
        // Each round waits for the pump, so the queue stays short.
        pump->RunSync([] {});
        reads += client->GetDisplays().size() + client->GetMediaStreams().size() + client->GetVideoEncoders().size() +
                 client->GetSelectedDisplayId().size() + client->GetRemoteServerInfo().capabilityBits;
    }
    host.join();
    // The client ends on the pump, where its transport was used, and only after the last sent
    // bytes are counted.
    pump->RunSync([&] {
        sentBytes += transport.TakeSent().size();
        client->Disconnect(false);
        client.reset();
    });
    // Waits for the peer's runner to get past earlier work before the locals it may use are
    // destroyed.
    peerRunner->RunSync([] {});
    EXPECT_GT(sentBytes.load(), 0u);
    EXPECT_GT(reads, 0u);
}

// Frames come on a decoder thread, each one evaluating the capture rate on
// the pump, while another thread keeps changing the maximum rate.
TEST(RTCProtocolStressTest, MaximumRateRacingFrames) {
    SetUpLibeventOnce();
    auto pump = ThreadRunnerStdThread::Create("pump");
    auto peerRunner = ThreadRunnerStdThread::Create("peer");
    auto peer = std::make_shared<TrackPeer>();
    peer->runner = peerRunner.get();
    peer->peerId = "host-1";
    testing::PeerTransport transport(peer);
    auto client = std::make_unique<RTCProtocol>(Logger::Create()->GetComponent("rdsess"));
    client->SetPumpRunner(pump.get());
    int ready = -1;
    pump->RunSync([&] { ready = client->TransportReady(&transport); });
    ASSERT_EQ(ready, 0);
    evbuffer* input = nullptr;
    evbuffer* output = nullptr;
    transport.GetBuffers(&input, &output);
    rtcproto::ControlPeer info;
    info.mutable_peer_info()->set_protocol_version(1);
    const std::string first = Framed(info);
    pump->RunSync([&] {
        transport.Receive(first);
        client->Consume(input, output);
    });
    // Announced before the decoder starts: the last check wants all 2000 frames, so the client has
    // to follow `frames` by the first one.
    peer->TrackAdded(RtcPeerInterface::kMediaTrackVideo, "desktopvideo");
    std::atomic<int> frames{0};
    const signals::connection counting = client->frameDecoded.connect([&](const BitmapBuffer&) { ++frames; });
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (int i = 0; i < 2000; ++i) {
            peer->frames(BitmapBuffer());
            // Pauses at i = 0, 100, up to 1900: twenty times 60 ms, so the frames spread over at
            // least 1.2 seconds instead of coming in one burst.
            if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        done = true;
    });
    for (int i = 0; !done; ++i) {
        // Sweeps from -5 to 34, so zero and negative maximums are raced as well.
        client->SetMaxFps(i % 40 - 5);
        std::this_thread::yield();
    }
    decoder.join();
    counting.disconnect();
    pump->RunSync([&] {
        transport.TakeSent();
        client->Disconnect(false);
        client.reset();
    });
    peerRunner->RunSync([] {});
    // Changing the maximum rate must neither drop nor repeat a decoded frame.
    EXPECT_EQ(frames.load(), 2000);
}

}  // namespace
}  // namespace vopa
