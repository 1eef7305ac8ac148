/*
 * Checks the owner lookup twice: on a fixed table whose rows have different uids, and on a real
 * connection this process makes to itself. The fixed table proves which end is chosen, and the
 * real one that the kernel's format is parsed correctly.
 */
#include "platform/loopback_connection_owner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vopa::platform {
namespace {

// Row 0 is the listener, row 1 the connecting end and row 2 the accepted end. Uid 1001 appears
// only on row 1, so a mix-up of the ends shows.
constexpr char kTable[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:D431 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
    "   1: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1001        0 2 1 0\n"
    "   2: 0100007F:D431 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0\n";

TEST(LoopbackConnectionOwnerTest, FindsTheConnectingSocketsOwnerInTheTable) {
    // 0x9C40 = 40000 connected to the listener on 0xD431 = 54321.
    EXPECT_EQ(FindLoopbackConnectionOwner(kTable, 40000, 54321), 1001u);
    EXPECT_EQ(FindLoopbackConnectionOwner(kTable, 54321, 40000), 1000u);  // the accepted end
    EXPECT_EQ(FindLoopbackConnectionOwner(kTable, 40001, 54321), std::nullopt);
    EXPECT_EQ(FindLoopbackConnectionOwner("", 40000, 54321), std::nullopt);
}

TEST(LoopbackConnectionOwnerTest, OwnConnectionIsOwnedByThisUser) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t length = sizeof(address);
    // The port was left 0, so bind chose a free one; connect needs the real number read back here.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // This succeeds without accept, because the kernel completes the handshake for a listening
    // socket's backlog.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    sockaddr_in own{};
    length = sizeof(own);
    getsockname(client, reinterpret_cast<sockaddr*>(&own), &length);

    EXPECT_EQ(LoopbackConnectionOwner(ntohs(own.sin_port), ntohs(address.sin_port)), getuid());
    close(client);
    close(listener);
}

}  // namespace
}  // namespace vopa::platform
