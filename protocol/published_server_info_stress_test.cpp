#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "protocol/rd_remote_server_info.h"

namespace {

// A pump thread rewrites the record while the GUI thread reads it: every
// read is one whole record that was written.
TEST(PublishedServerInfoStressTest, EveryReadIsARecordThatWasWritten) {
    constexpr uint32_t kWrites = 20000;
    vopa::PublishedServerInfo published(_RDRemoteServerInfo{});
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t i = 1; i <= kWrites; ++i) published.Publish(_RDRemoteServerInfo{i, i, i, i, i});
        done = true;
    });
    uint32_t last = 0;
    int torn = 0;
    while (!done) {
        const _RDRemoteServerInfo read = published.Get();
        if (read != _RDRemoteServerInfo{read.osKind, read.osKind, read.osKind, read.osKind, read.osKind}) ++torn;
        EXPECT_GE(read.osKind, last);
        last = read.osKind;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(published.Get().capabilityBits, kWrites);
}

}  // namespace
