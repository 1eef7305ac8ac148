// Display reads on another thread while the pump applies an Apple server's
// display information; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/logging/logger.h"
#include "base/pump/message_pump_libevent.h"
#include "media/bitmap_storage_factory.h"
#include "protocol/vnc/vnc_buffer_transport.h"
#include "protocol/vnc/vnc_protocol.h"
#include "protocol/vnc/vnc_test_bytes.h"

namespace vopa {
namespace {

using testing::Bytes;
using testing::U16;
using testing::U32;

// Display information of `count` displays of 32 x 32 with ids 1, 2, ...
std::string DisplayInformation(uint16_t count) {
    // The body is a 10-byte head, then 28 bytes per display: a 4-byte id with its low byte first,
    // the size and 20 zero bytes. With `count` 3 the width is 96 and the body 10 + 84 = 94 bytes.
    std::string body = U16(uint16_t(32 * count)) + U16(32) + U32(0) + U16(count);
    for (uint16_t i = 1; i <= count; ++i) body += Bytes({i, 0, 0, 0}) + U16(32) + U16(32) + std::string(20, '\0');
    // The list travels as the one rectangle of a framebuffer update, with 1101 in the place of its
    // encoding.
    return Bytes({0, 0}) + U16(1) + U16(0) + U16(0) + U16(uint16_t(32 * count)) + U16(32) + U32(1101) + body;
}

TEST(VncProtocolStressTest, DisplayReadsRaceDisplayInformation) {
    const std::shared_ptr<Logger> logger = Logger::Create();
    MessagePumpLibevent pump(logger->GetComponent("test"));
    auto protocol = std::make_unique<VNCProtocol>(logger->GetComponent("test"));
    protocol->SetMessagePump(&pump);
    protocol->SetBitmapStorageFactory(std::make_shared<CPUMemoryBitmapStorageFactory>());
    testing::VncBufferTransport transport;
    pump.Start();
    ASSERT_TRUE(pump.TryRunSync([&] {
        transport.Add("RFB 003.889\n" + Bytes({1, 1}) + U32(0) + testing::ServerInit(32, 32, "apple"));
        ASSERT_EQ(protocol->TransportReady(&transport), 0);
    }));

    std::atomic<bool> done{false};
    // Needs no atomic: the reader alone writes it, and this thread looks at it after the join.
    size_t seen = 0;
    std::thread reader([&] {
        while (!done) {
            seen = std::max(seen, protocol->GetDisplays().size());
            protocol->GetSelectedDisplayId();
            protocol->GetRemoteServerInfo();
            protocol->SetCapturedDisplay("2");
        }
    });
    // The counts run 1, 2, 3 and start over. Round 199, the last, leaves two displays, so the
    // reader keeps the maximum it saw. Display 2, which it keeps selecting, comes and goes with
    // the rounds.
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(pump.TryRunSync([&] {
            transport.Add(DisplayInformation(uint16_t(1 + round % 3)));
            ASSERT_EQ(protocol->Consume(transport.input, transport.output), 0);
            transport.TakeOutput();
        }));
    }
    done = true;
    // The reader calls into the client, so it must have ended before the client is destroyed
    // below.
    reader.join();
    EXPECT_EQ(seen, 3u);
    ASSERT_TRUE(pump.TryRunSync([&] { protocol.reset(); }));
    pump.Quit();
}

}  // namespace
}  // namespace vopa
