/*
 * Checks the conversion on protobuf messages built in memory. The tests start from the Server
 * helper and then vary the OS kind, add raw bytes or add published pairs. Together they pin which
 * values come from the message's fields and which from its pairs.
 */
#include "connect/presence_server_info.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

connect::ConnectVopaMesgServerInfo Server(int osType) {
    connect::ConnectVopaMesgServerInfo server;
    server.set_tunnel_id("rtc");
    server.set_name("Desk");
    server.set_win_user("alice");
    server.set_os_type(static_cast<connect::ConnectVopaMesgServerInfo::OsType>(osType));
    return server;
}

TEST(PresenceServerInfoTest, TheOsKindAndVersionBecomeProperties) {
    const struct {
        int osType;
        const char* os;
    } cases[] = {{0, "unknown"}, {1, "win"}, {2, "mac"}, {3, "android"}, {4, "ios"}};
    for (const auto& c : cases) {
        auto server = Server(c.osType);
        // One case sets a version; the others show that an absent version reads as four zeros. The
        // -1 shows that a negative part is printed as it is.
        if (c.osType == 1) {
            auto& version = *server.mutable_os_version();
            version.set_number_1(10);
            version.set_number_2(0);
            version.set_number_3(19045);
            version.set_number_4(-1);
        }
        const ConnectServerInfo info = ServerInfoFromPresence("peer", server, {}, {1});
        EXPECT_EQ(info.osType, c.osType);
        // at() throws on a missing key, so an absent property fails the test as well as a wrong
        // one.
        EXPECT_EQ(info.properties.at("os"), c.os);
        EXPECT_EQ(info.properties.at("os-ver"), c.osType == 1 ? "10.0.19045.-1" : "0.0.0.0");
    }
}

TEST(PresenceServerInfoTest, AnOsKindThisClientDoesNotKnowReadsAsUnknown) {
    connect::ConnectVopaMesgServerInfo server;
    // The bytes go through the parser, not a setter, so the value arrives as it would from a peer.
    // The length 2 makes the string take exactly both bytes.
    ASSERT_TRUE(server.ParseFromString(Server(0).SerializeAsString() + std::string("\x30\x07", 2)));
    const ConnectServerInfo info = ServerInfoFromPresence("peer", server, {}, {1});
    // The getter already gives 0 here, so "unknown" comes from the first table entry and not from
    // the range check.
    EXPECT_EQ(info.osType, 0);
    EXPECT_EQ(info.properties.at("os"), "unknown");
}

TEST(PresenceServerInfoTest, PublishedPairsOverrideTheDerivedProperties) {
    auto server = Server(1);
    // The order counts: "color" is added twice and "blue", the later one, must win.
    for (const auto& [key, value] : {std::pair{"name", "Published"}, {"os-ver", "11"}, {"color", "red"},
                                     {"color", "blue"}}) {
        auto& pair = *server.add_properties();
        pair.set_key(key);
        pair.set_value(value);
    }
    const MacAddress mac{1, 2, 3, 4, 5, 6};
    const ConnectServerInfo info = ServerInfoFromPresence("peer", server, {mac}, {1, 2});
    const std::map<std::string, std::string> properties = {
        {"winuser", "alice"}, {"name", "Published"}, {"os", "win"}, {"os-ver", "11"}, {"color", "blue"}};
    // Comparing the whole map also catches a property that should not be there.
    EXPECT_EQ(info.properties, properties);
    // The member keeps the message's own name although the "name" property now says "Published".
    EXPECT_EQ(info.name, "Desk");
    EXPECT_EQ(info.winUser, "alice");
    EXPECT_EQ(info.peerId, "peer");
    EXPECT_EQ(info.serverId, "rtc");
    EXPECT_EQ(info.macAddresses, std::vector<MacAddress>{mac});
    EXPECT_EQ(info.serverTypes, (std::vector<int32_t>{1, 2}));
    // ServerInfoFromPresence sets neither port nor address, so both keep their initial values.
    EXPECT_EQ(info.port, 0);
    EXPECT_EQ(info.address, "");
}

}  // namespace
}  // namespace vopa
