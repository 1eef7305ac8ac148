#include "contacts/case_insensitive_less.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(CaseInsensitiveLessTest, OrdersByLowerCaseBytesWithPrefixesFirst) {
    const CaseInsensitiveLess less;
    EXPECT_FALSE(less("TcpPort", "tcpport"));
    EXPECT_FALSE(less("tcpport", "TcpPort"));
    EXPECT_TRUE(less("Tcp", "tcpPort"));
    EXPECT_FALSE(less("tcpPort", "Tcp"));
    EXPECT_TRUE(less("ab", "AC"));
    EXPECT_TRUE(less("", "a"));
    // "_" sits between the upper- and lower-case letters: folded, every
    // letter sorts after it.
    EXPECT_TRUE(less("_", "A"));
    EXPECT_FALSE(less("A", "_"));
    // Bytes that differ only in case are passed over, wherever they are.
    EXPECT_TRUE(less("RdpConsole", "rdpDisable"));
    EXPECT_FALSE(less("rdpDisable", "RdpConsole"));
    EXPECT_FALSE(less("RDPDISABLENLA", "rdpDisableNla"));
    EXPECT_TRUE(less("RDP", "rdpX"));
    EXPECT_FALSE(less("rdpX", "RDP"));
    // Bytes from 0x80 sort after ASCII.
    EXPECT_TRUE(less("z", "\xC3\xA9"));
}

}  // namespace
}  // namespace vopa
