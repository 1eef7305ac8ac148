// Wire vectors of the Connect service stream, the relayed peer payloads, the
// local-network link and the peer-connection signals.

#include <span>
#include <string>

#include "proto/connect/local_peer.pb.h"
#include "proto/connect/peer_connection.pb.h"
#include "proto/connect/peer_payload.pb.h"
#include "proto/connect/service.pb.h"
#include "proto/frame_reader.h"
#include "proto/frame_writer.h"
#include "proto/testing/hex.h"
#include "proto/testing/wire_case.h"

namespace vopa::connect {
namespace {

using proto::testing::AsBytes;
using proto::testing::Decodes;
using proto::testing::Encodes;
using proto::testing::Incomplete;
using proto::testing::WireCase;
using proto::testing::WireVectorTest;

// The description this client sends with every sign-on.
void FillClientInfo(ClientInfo& info) {
    // The sign-on vector below spells these values out byte for byte, so a change here needs new
    // hex and new lengths. The OS part takes 22 bytes (16), the whole client info 36 (24) and the
    // connect message 47 (2f). A version one character longer would turn its 06 into 07, 24 into
    // 25 and 2f into 30.
    info.set_client_type(ClientInfo::CLIENT_TYPE_1);
    info.set_version("9.0.20");
    info.set_client_variant(ClientInfo::CLIENT_VARIANT_3);
    OSInfo* os = info.mutable_os_info();
    os->set_os_type(OSInfo::OS_TYPE_WIN);
    os->set_version("10.0.19045");
    os->set_text_3("");
    os->set_computer_name("PC");
    // Written as 30 00 although false: a field that was set explicitly goes out whatever its
    // value, and leaving this call out would shorten the vector by two bytes.
    os->set_is_server(false);
}

// The length is given because the first byte is zero: built from the literal alone, the string
// would end there and hold nothing.
const std::string kMacAddress("\x00\x11\x22\x33\x44\x55", 6);

// Gives the bare message bytes for payload fields. EncodeFrame puts the size in front, and the two
// must not be swapped: a reader of one form misreads the other.
std::string Serialized(const google::protobuf::MessageLite& message) {
    return proto::SerializeMessage(message).value();
}

// A row holds a label, the wire bytes in hex, and functions that fill or check the message.
// Decodes rows have two byte strings, the input and the same message written again; they differ
// where the writer reorders or repacks fields. A tag is the field number times 8 plus the wire
// type, so 1a (26) is field 3 with a length after it, and 20 (32) is field 4 with a varint.
// Numbers above 127 take more bytes, low seven bits first: 3389 is 26 * 128 + 61, written bd 1a.
const WireCase kCases[] = {
    // Client envelope and requests.
    Encodes<ConnectClientMesg>("client ping", "1a 00", [](ConnectClientMesg& m) { m.mutable_ping(); }),
    Encodes<ConnectClientMesg>("sign-on as this client sends it",
                               "0a 2f 12 02 74 31 1a 01 00 20 01 2a 24 08 01 12 06 39 2e 30 2e 32 30 18 03 "
                               "22 16 08 01 12 0a 31 30 2e 30 2e 31 39 30 34 35 1a 00 22 02 50 43 30 00",
                               [](ConnectClientMesg& m) {
                                   ConnectClientMesgConnect* connect = m.mutable_connect();
                                   connect->add_tokens("t1");
                                   // The blob is a frame, not a bare message. An empty message
                                   // frames to the single byte 00, so the field goes out as 1a 01
                                   // 00.
                                   connect->set_presence_blob(proto::EncodeFrame(ConnectVopaMesg()).value());
                                   connect->set_peer_authorization(true);
                                   FillClientInfo(*connect->mutable_client_info());
                               }),
    Encodes<ConnectClientMesg>(
        "offer relayed to one device",
        "12 1e 0a 02 70 31 12 16 0a 14 0a 03 61 62 63 12 0a 09 0a 07 0a 05 6f 66 66 65 72 1a 01 6b 18 01",
        [](ConnectClientMesg& m) {
            // Built from the inside out, as an outer layer needs the finished bytes of the inner
            // one. The offer takes 9 bytes and its frame 10 (0a), the signal 5 + 12 + 3 = 20 (14),
            // the payload 22 (16) and the send request 4 + 24 + 2 = 30 (1e).
            PeerConnectionMesg offer;
            offer.mutable_session_description()->set_sdp_type("offer");
            ConnectVopaMesg payload;
            ConnectVopaMesgPeerSignal* signal = payload.mutable_peer_signal();
            signal->set_connection_id("abc");
            // The signal data carries its own size, the 09 after 12 0a, while the payload around
            // it is stored without one.
            signal->set_data(proto::EncodeFrame(offer).value());
            signal->set_auth_code("k");
            ConnectClientMesgSend* send = m.mutable_send();
            send->set_target("p1");
            send->set_payload(Serialized(payload));
            send->set_requires_authorization(true);
        },
        [](ConnectClientMesg& m) {
            // Undoes the layers from the outside in, with the reader that matches each: a plain
            // parse for the payload, ReadFrame for the data inside it.
            ConnectVopaMesg payload;
            // Stops the check here on failure, since the lines below would otherwise look at a
            // payload that was not fully read.
            ASSERT_TRUE(payload.ParseFromString(m.send().payload()));
            // Refers into `payload`, which therefore has to outlive the reading of the offer.
            const std::string& data = payload.peer_signal().data();
            PeerConnectionMesg offer;
            EXPECT_EQ(proto::ReadFrame(AsBytes(data), offer).status, proto::FrameStatus::Parsed);
            EXPECT_EQ(offer.session_description().sdp_type(), "offer");
        }),
    Encodes<ConnectClientMesg>("wake-on-lan broadcast", "32 0c 0a 0a 1a 08 0a 06 00 11 22 33 44 55",
                               [](ConnectClientMesg& m) {
                                   // The address has 6 bytes, and the layers around it add a tag
                                   // and a length of one byte each: 8 for the address field, 10
                                   // for the wake request, 12 (0c) for the payload field.
                                   ConnectVopaMesg payload;
                                   payload.mutable_send_wol()->add_mac_addresses(kMacAddress);
                                   m.mutable_broadcast_send()->set_payload(Serialized(payload));
                               }),
    Encodes<ConnectClientMesg>("fields in number order, events between ping and revocation",
                               "0a 02 20 01 1a 00 3a 02 0a 00 3a 02 22 00 42 03 0a 01 72",
                               [](ConnectClientMesg& m) {
                                   // Filled from the highest field number to the lowest, so a
                                   // writer that followed the order of the calls would fail. The
                                   // expected tags rise instead: 0a, 1a, 3a, 3a, 42.
                                   m.mutable_revoke_tokens()->add_tokens("r");
                                   // Within one repeated field the order of the add calls does
                                   // count: the header event (0a 00) has to come out before the
                                   // closed connection (22 00).
                                   m.add_events()->mutable_header();
                                   m.add_events()->mutable_connection_closed();
                                   m.mutable_ping();
                                   m.mutable_connect()->set_peer_authorization(true);
                               },
                               [](ConnectClientMesg& m) {
                                   // Has to stop on a wrong count, because indexing a repeated
                                   // field past its end is not allowed.
                                   ASSERT_EQ(m.events_size(), 2);
                                   EXPECT_TRUE(m.events(0).has_header());
                                   EXPECT_TRUE(m.events(1).has_connection_closed());
                               }),
    Encodes<ConnectClientMesgUpdateTokens>("tokens keep their order, empty ones included", "0a 01 62 0a 00 0a 01 61",
                                           [](ConnectClientMesgUpdateTokens& m) {
                                               m.add_tokens("b");
                                               m.add_tokens("");
                                               m.add_tokens("a");
                                           }),
    Decodes<ClientInfo>("client type 3 and variant 5 kept unknown", "08 03 12 01 39 18 05", "12 01 39 08 03 18 05",
                        [](ClientInfo& m) {
                            // 3 and 5 are not declared in these enums, so the parser moves them to
                            // the unknown fields and the getters fall back to the defaults.
                            // Writing puts known fields first, which is why 12 01 39 now leads and
                            // 08 03 and 18 05 follow in the order they came.
                            EXPECT_FALSE(m.has_client_type());
                            EXPECT_EQ(m.client_type(), ClientInfo::CLIENT_TYPE_1);
                            EXPECT_FALSE(m.has_client_variant());
                            EXPECT_EQ(m.client_variant(), ClientInfo::CLIENT_VARIANT_0);
                        }),
    Decodes<OSInfo>("os type 7 kept unknown", "08 07 30 01", "30 01 08 07",
                    [](OSInfo& m) {
                        // The undeclared number does not stop the parse: the flag after it is
                        // still read, and 08 07 is written back behind it.
                        EXPECT_FALSE(m.has_os_type());
                        EXPECT_EQ(m.os_type(), OSInfo::OS_TYPE_0);
                        EXPECT_TRUE(m.is_server());
                    }),

    // Client events.
    Encodes<ConnectClientMesgEvent_ConnectionAuthSucceededEvent>(
        "explicit default choice is written", "10 01",
        [](ConnectClientMesgEvent_ConnectionAuthSucceededEvent& m) {
            // The value equals the field's default, yet setting it marks the field present, so 10
            // 01 is written. A reader can thus tell a stated default from an absent field.
            m.set_choice_2(ConnectClientMesgEvent_ConnectionAuthSucceededEvent::CHOICE2_1);
        }),
    Decodes<ConnectClientMesgEvent_ConnectionAuthFailedEvent>(
        "auth failed choice 0 kept unknown", "10 00 0a 01 78", "0a 01 78 10 00",
        [](ConnectClientMesgEvent_ConnectionAuthFailedEvent& m) {
            // Zero is not a declared number of this enum, so it is handled like other undeclared
            // values. The getter then gives CHOICE2_1, not zero, and has_choice_2 is what shows
            // that no usable choice came.
            EXPECT_FALSE(m.has_choice_2());
            EXPECT_EQ(m.choice_2(), ConnectClientMesgEvent_ConnectionAuthFailedEvent::CHOICE2_1);
        }),
    Encodes<ConnectClientMesgEvent_IncommingConnectionEvent>(
        "incoming connection event in field order", "0a 01 61 12 01 62 1a 01 63 22 03 0a 01 65 28 02 32 03 0a 01 64",
        [](ConnectClientMesgEvent_IncommingConnectionEvent& m) {
            // Set from field 6 down to field 1, while the bytes run from tag 0a up to 32. The two
            // nested messages take 3 bytes each: a tag, a length and one letter.
            m.mutable_direct_connection_info()->set_text_1("d");
            m.set_choice_5(ConnectClientMesgEvent_IncommingConnectionEvent::CHOICE5_2);
            m.mutable_peer_info()->set_email("e");
            m.set_text_3("c");
            m.set_text_2("b");
            m.set_text_1("a");
        }),
    Decodes<ConnectClientMesgEvent_IncommingConnectionEvent>(
        "choice 5 value 3 kept unknown", "28 03", "28 03",
        [](ConnectClientMesgEvent_IncommingConnectionEvent& m) { EXPECT_FALSE(m.has_choice_5()); }),
    Encodes<ConnectClientMesgEvent>("both incoming connections kept apart", "12 03 0a 01 61 32 03 0a 01 62",
                                    [](ConnectClientMesgEvent& m) {
                                        // Fields 2 and 6 both hold an incoming connection.
                                        // Different texts are used so that swapped accessors or
                                        // field numbers would show, both in the bytes and in the
                                        // check below.
                                        m.mutable_incoming_connection()->set_text_1("a");
                                        m.mutable_incoming_connection_6()->set_text_1("b");
                                    },
                                    [](ConnectClientMesgEvent& m) {
                                        EXPECT_EQ(m.incoming_connection().text_1(), "a");
                                        EXPECT_EQ(m.incoming_connection_6().text_1(), "b");
                                    }),

    // Server messages.
    Decodes<ConnectServerMesg>("server field 8 kept unknown", "42 00 2a 00", "2a 00 42 00",
                               [](ConnectServerMesg& m) { EXPECT_TRUE(m.has_ping()); }),
    Encodes<ConnectServerMesgClose>("close with reason 2", "08 02 12 03 62 79 65",
                                    [](ConnectServerMesgClose& m) {
                                        m.set_reason(ConnectServerMesgClose::REASON_2);
                                        m.set_message("bye");
                                    }),
    Decodes<ConnectServerMesgClose>("close reasons 0 and 6 kept unknown", "08 00 08 06", "08 00 08 06",
                                    [](ConnectServerMesgClose& m) {
                                        // Neither number is declared, so the reason stays absent
                                        // and reads as its default. Both entries survive in the
                                        // order they came, whereas for a known single field the
                                        // last value would replace the first.
                                        EXPECT_FALSE(m.has_reason());
                                        EXPECT_EQ(m.reason(), ConnectServerMesgClose::REASON_1);
                                    }),
    Encodes<ConnectServerMesg>("connected with its own ice servers and an empty list",
                               "1a 12 0a 10 0a 0e 0a 06 73 74 75 6e 3a 61 12 01 75 1a 01 70 3a 00",
                               [](ConnectServerMesg& m) {
                                   // The lengths nest: the server takes 8 + 3 + 3 = 14 bytes (0e),
                                   // the list around it 16 (10) and the connected message 18 (12).
                                   ConnectServerMesgIceServers_IceServer* server =
                                       m.mutable_connected()->mutable_ice_servers()->add_servers();
                                   server->set_url("stun:a");
                                   server->set_username("u");
                                   server->set_password("p");
                                   // Asking for the mutable list is enough to make it present, so
                                   // it is written as 3a 00 with no servers in it.
                                   m.mutable_ice_servers();
                               },
                               [](ConnectServerMesg& m) {
                                   EXPECT_EQ(m.connected().ice_servers().servers_size(), 1);
                                   // Presence and size are checked apart, because an absent list
                                   // would also report zero servers.
                                   EXPECT_TRUE(m.has_ice_servers());
                                   EXPECT_EQ(m.ice_servers().servers_size(), 0);
                               }),
    Encodes<ConnectServerMesg>("incoming payload with the sender's profile",
                               "22 11 0a 01 73 12 02 0a 00 1a 06 0a 01 65 32 01 74 20 01",
                               [](ConnectServerMesg& m) {
                                   ConnectServerMesgIncomming* incoming = m.mutable_incoming();
                                   incoming->set_sender_id("s");
                                   ConnectVopaMesg payload;
                                   // Touching the signal marks it present without filling it,
                                   // which makes the payload the two bytes 0a 00.
                                   payload.mutable_peer_signal();
                                   incoming->set_payload(Serialized(payload));
                                   // Filling the profile creates it on the first call, and the
                                   // second call adds to the same object. Its two fields take 3
                                   // bytes each, hence 1a 06.
                                   incoming->mutable_sender_info()->set_email("e");
                                   incoming->mutable_sender_info()->set_team_name("t");
                                   incoming->set_requires_authorization(true);
                               }),
    Encodes<ConnectServerMesg>("late parts have two-byte tags", "7a 02 10 01 82 01 00 8a 01 03 0a 01 6e",
                               [](ConnectServerMesg& m) {
                                   // Field 15 is the last whose tag fits one byte: 15 * 8 + 2 =
                                   // 122 (7a). Field 16 gives 130, written 82 01, and field 17
                                   // gives 138, written 8a 01. The parts are set in reverse to
                                   // show that the numbers decide the order.
                                   m.mutable_set_device_name()->set_device_name("n");
                                   m.mutable_force_session_disconnect();
                                   m.mutable_device_config()->set_flag_2(true);
                               }),
    Decodes<ConnectServerMesgDeviceConfig>("empty pushed configuration reads its defaults", "0a 00", "0a 00",
                                           [](ConnectServerMesgDeviceConfig& m) {
                                               // The configuration is present but has no fields, so
                                               // its getters give the declared defaults. A present
                                               // configuration therefore does not mean that the
                                               // service stated a given value; the has-accessor of
                                               // that field tells.
                                               EXPECT_TRUE(m.has_config());
                                               EXPECT_EQ(m.config().value_14(), 35384u);
                                           }),

    // Device configuration.
    Encodes<ConnectDeviceConfig>("port 3389 set explicitly", "18 bd 1a",
                                 [](ConnectDeviceConfig& m) { m.set_value_3(3389); },
                                 [](ConnectDeviceConfig& m) { EXPECT_TRUE(m.has_value_3()); }),
    Encodes<ConnectDeviceConfig>("true flag 16 is written", "80 01 01",
                                 [](ConnectDeviceConfig& m) { m.set_flag_16(true); }),
    Encodes<ConnectDeviceConfig>("double field 26 takes eight bytes", "d1 01 00 00 00 00 00 00 f8 3f",
                                 [](ConnectDeviceConfig& m) { m.set_value_26(1.5); }),
    Encodes<ConnectDeviceConfig>("signed field 23 at -1 takes ten bytes", "b8 01 ff ff ff ff ff ff ff ff ff 01",
                                 [](ConnectDeviceConfig& m) { m.set_value_23(-1); },
                                 [](ConnectDeviceConfig& m) { EXPECT_EQ(m.value_23(), -1); }),
    Encodes<ConnectDeviceConfig>("unsigned field 25 at its maximum takes five bytes", "c8 01 ff ff ff ff 0f",
                                 [](ConnectDeviceConfig& m) { m.set_value_25(4294967295u); }),
    Encodes<ConnectDeviceConfig>("last field 49 set false", "88 03 00",
                                 [](ConnectDeviceConfig& m) { m.set_flag_49(false); }),
    Encodes<ConnectDeviceConfig>("watermark strength is a fixed32 float", "c2 02 05 1d 00 00 00 3f",
                                 [](ConnectDeviceConfig& m) { m.mutable_watermark()->set_value_3(0.5f); }),
    Decodes<ConnectDeviceConfig>("choice 47 value 5", "f8 02 05", "f8 02 05",
                                 [](ConnectDeviceConfig& m) {
                                     // 5 is still a declared choice while the 6 of the next case
                                     // is not, so the two cases together pin where the enum ends.
                                     // Field 47 needs a two-byte tag: 47 * 8 = 376, written f8 02.
                                     EXPECT_EQ(m.choice_47(), ConnectDeviceConfig::CHOICE47_5);
                                 }),
    Decodes<ConnectDeviceConfig>("choice 47 value 6 kept unknown after the known fields", "f8 02 06 10 01",
                                 "10 01 f8 02 06",
                                 [](ConnectDeviceConfig& m) {
                                     // The known flag (10 01) came last but is written first, as
                                     // unknown fields go behind the known ones. A client that
                                     // reads and rewrites a newer configuration thus keeps the
                                     // value but not the byte order.
                                     EXPECT_FALSE(m.has_choice_47());
                                     EXPECT_EQ(m.choice_47(), ConnectDeviceConfig::CHOICE47_0);
                                 }),
    Decodes<ConnectDeviceConfig>("choice 42 value 3 kept unknown", "d0 02 03", "d0 02 03",
                                 [](ConnectDeviceConfig& m) { EXPECT_FALSE(m.has_choice_42()); }),

    // Peer payloads.
    Encodes<ConnectVopaMesg>("presence with nothing published", "", [](ConnectVopaMesg&) {}),
    Encodes<ConnectVopaMesg>("presence this client publishes",
                             "12 1b 0a 0d 0a 03 72 74 63 12 06 0a 01 61 12 01 31 12 06 00 11 22 33 44 55 18 01 18 02",
                             [](ConnectVopaMesg& m) {
                                 // The property takes 6 bytes, the server 5 + 8 = 13 (0d), and the
                                 // list 15 for the server, 8 for the address and 4 for the
                                 // versions, together 27 (1b).
                                 ConnectVopaMesgServerList* list = m.mutable_server_list();
                                 ConnectVopaMesgServerInfo* server = list->add_servers();
                                 server->set_tunnel_id("rtc");
                                 // A property needs both key and value. As the Incomplete cases
                                 // below show, leaving one out makes the whole payload fail, not
                                 // just this entry.
                                 ConnectVopaServerKeyValue* property = server->add_properties();
                                 property->set_key("a");
                                 property->set_value("1");
                                 list->add_mac_addresses(kMacAddress);
                                 // Repeated enum values are written unpacked here, with a tag
                                 // before each one: 18 01 18 02.
                                 list->add_rtc_versions(ConnectVopaMesgServerList::RTC_VERSION_V1);
                                 list->add_rtc_versions(ConnectVopaMesgServerList::RTC_VERSION_V2);
                             }),
    Decodes<ConnectVopaMesgServerList>("packed rtc versions written unpacked", "1a 02 01 02", "18 01 18 02",
                                       [](ConnectVopaMesgServerList& m) {
                                           // The parser accepts the packed form, one
                                           // length-delimited field (1a) holding 01 02, as well as
                                           // one tag per value (18). Writing returns to the
                                           // unpacked form, so the bytes grow from four to four
                                           // only by chance of having two values; with three, five
                                           // bytes become six.
                                           ASSERT_EQ(m.rtc_versions_size(), 2);
                                           EXPECT_EQ(m.rtc_versions(1), ConnectVopaMesgServerList::RTC_VERSION_V2);
                                       }),
    Decodes<ConnectVopaMesgServerList>("rtc version 3 kept unknown", "1a 03 01 03 02", "18 01 18 02 18 03",
                                       [](ConnectVopaMesgServerList& m) { EXPECT_EQ(m.rtc_versions_size(), 2); }),
    Incomplete<ConnectVopaMesg>("property without value fails the whole payload", "12 07 0a 05 12 03 0a 01 61",
                                [](ConnectVopaMesg& m) {
                                    // Builds the same message as the bytes: a property with a key
                                    // alone takes 3 bytes, the server 5 and the list 7. The check
                                    // for required fields reaches down through nested messages, so
                                    // this one gap counts against the outermost message.
                                    m.mutable_server_list()->add_servers()->add_properties()->set_key("a");
                                }),
    Incomplete<ConnectVopaMesg>("property without key fails the whole payload", "12 07 0a 05 12 03 12 01 31"),
    Incomplete<ConnectVopaServerKeyValue>("property from zero bytes", ""),
    Encodes<ConnectVopaMesgPeerSignal>("peer signal writes id and data even when empty", "0a 00 12 00",
                                       [](ConnectVopaMesgPeerSignal& m) {
                                           m.set_connection_id("");
                                           m.set_data("");
                                       }),
    Decodes<ConnectVopaMesgServerInfo>("server value 4 and os type 5 kept unknown", "18 04 30 05", "18 04 30 05",
                                       [](ConnectVopaMesgServerInfo& m) {
                                           // The undeclared os type reads as OS_TYPE_UNKNOWN, just
                                           // as an absent one would. Code that looks at the getter
                                           // alone cannot tell these apart from a peer that stated
                                           // that value.
                                           EXPECT_FALSE(m.has_value_3());
                                           EXPECT_FALSE(m.has_os_type());
                                           EXPECT_EQ(m.os_type(), ConnectVopaMesgServerInfo::OS_TYPE_UNKNOWN);
                                       }),
    Encodes<ConnectVopaMesgConnectedSession>("connected session with two users",
                                             "0a 01 73 10 02 1a 06 0a 01 61 12 01 62 1a 03 0a 01 63",
                                             [](ConnectVopaMesgConnectedSession& m) {
                                                 m.set_session_id("s");
                                                 m.set_type(ConnectVopaMesgConnectedSession::TYPE_2);
                                                 // The first user sets both texts and takes 6 bytes,
                                                 // the second one text and 3 bytes; an unset text
                                                 // leaves no trace on the wire.
                                                 auto* first = m.add_users();
                                                 first->set_text_1("a");
                                                 first->set_text_2("b");
                                                 m.add_users()->set_text_1("c");
                                             }),
    Decodes<ConnectVopaMesgConnectedSession>("session type 5 kept unknown", "10 05", "10 05",
                                             [](ConnectVopaMesgConnectedSession& m) { EXPECT_FALSE(m.has_type()); }),
    Decodes<ConnectVopaMesgConnectedSessionList>("session list field 1 kept unknown", "0a 01 78 12 00",
                                                 "12 00 0a 01 78",
                                                 [](ConnectVopaMesgConnectedSessionList& m) {
                                                     // Field 2 holds the sessions, and an empty entry (12
                                                     // 00) still counts as one. Field 1 is not known to
                                                     // this message, so it is written after field 2
                                                     // despite its lower number.
                                                     EXPECT_EQ(m.sessions_size(), 1);
                                                 }),

    // Local-network link.
    Encodes<ConnectLocalClientMesg>("local ping", "12 00", [](ConnectLocalClientMesg& m) { m.mutable_ping(); }),
    Encodes<ConnectLocalClientMesg>("client hello", "1a 00",
                                    [](ConnectLocalClientMesg& m) { m.mutable_client_hello(); }),
    Encodes<ConnectLocalServerHelloMesg>("server hello with both flags", "08 01 10 01",
                                         [](ConnectLocalServerHelloMesg& m) {
                                             m.set_flag_1(true);
                                             m.set_supports_rtcv2(true);
                                         }),
    Encodes<ConnectLocalClientMesg>("signal after the hello", "22 06 0a 01 63 12 01 00",
                                    [](ConnectLocalClientMesg& m) {
                                        ConnectVopaMesgPeerSignal* signal = m.mutable_peer_signal_after_hello();
                                        signal->set_connection_id("c");
                                        // The data is framed here as well. An empty signal gives a
                                        // single 00 for its size, so the field is 12 01 00 and not
                                        // 12 00.
                                        signal->set_data(proto::EncodeFrame(PeerConnectionMesg()).value());
                                    }),
    Decodes<ConnectLocalServerMesg>("server hello and signal in one message", "0a 03 0a 01 63 12 02 10 01",
                                    "0a 03 0a 01 63 12 02 10 01",
                                    [](ConnectLocalServerMesg& m) {
                                        // Both parts are present after one parse, so a reader must
                                        // not stop at the first it finds. In a oneof the hello,
                                        // which comes later in the bytes, would have cleared the
                                        // signal.
                                        EXPECT_EQ(m.peer_signal().connection_id(), "c");
                                        EXPECT_TRUE(m.server_hello().supports_rtcv2());
                                    }),

    // Peer-connection signals.
    Encodes<PeerConnectionMesg>("close notice with reason 2", "1a 02 08 02",
                                [](PeerConnectionMesg& m) {
                                    // This is the bare message; on its way to a peer it gets a
                                    // size in front, as in the 04 1a 02 08 02 that
                                    // peer_connection_test reads.
                                    m.mutable_close()->set_reason(PeerConnectionCloseMesg::CLOSE_REASON_ANSWER_TIMEOUT);
                                }),
    Encodes<PeerConnectionMesg>("empty signal", "", [](PeerConnectionMesg&) {}),
    Decodes<PeerConnectionMesg>("close reason 11 kept unknown", "1a 02 08 0b", "1a 02 08 0b",
                                [](PeerConnectionMesg& m) {
                                    // A reason this client does not know still arrives as a close.
                                    // Its getter gives CLOSE_REASON_1, so has_reason must be asked
                                    // before the reason is taken at its word.
                                    EXPECT_TRUE(m.has_close());
                                    EXPECT_FALSE(m.close().has_reason());
                                    EXPECT_EQ(m.close().reason(), PeerConnectionCloseMesg::CLOSE_REASON_1);
                                }),
    Encodes<PeerConnectionCloseMesg>("explicit default close reason is written", "08 01",
                                     [](PeerConnectionCloseMesg& m) {
                                         m.set_reason(PeerConnectionCloseMesg::CLOSE_REASON_1);
                                     }),
    Decodes<PeerConnectionCloseMesg>("last close reason 10", "08 0a", "08 0a",
                                     [](PeerConnectionCloseMesg& m) {
                                         // The highest number accepted in these cases: 10 is read
                                         // as a reason, while 11 above stays unknown.
                                         EXPECT_EQ(m.reason(), PeerConnectionCloseMesg::CLOSE_REASON_10);
                                     }),
    Encodes<PeerConnectionMesg>("rtcv2 offer", "0a 0e 0a 05 6f 66 66 65 72 12 03 76 3d 30 18 01",
                                [](PeerConnectionMesg& m) {
                                    // The type takes 7 bytes, the description text 5 and the flag
                                    // 2, which gives the 14 (0e) after the first tag.
                                    PeerConnectionSdpMesg* description = m.mutable_session_description();
                                    description->set_sdp_type("offer");
                                    description->set_sdp("v=0");
                                    description->set_rtcv2(true);
                                }),
    Encodes<PeerConnectionMesg>("candidate with a negative m-line index",
                                "12 11 0a 01 63 12 01 30 18 ff ff ff ff ff ff ff ff ff 01",
                                [](PeerConnectionMesg& m) {
                                    PeerConnectionIceCandidateMesg* candidate = m.mutable_ice_candidate();
                                    candidate->set_candidate("c");
                                    candidate->set_sdp_mid("0");
                                    // A negative int32 is widened to 64 bits before it is written,
                                    // so -1 takes ten bytes: nine ff and a final 01. The zigzag
                                    // encoding of sint32 would need one byte, so switching the
                                    // field type would break the format.
                                    candidate->set_sdp_mline_index(-1);
                                },
                                [](PeerConnectionMesg& m) { EXPECT_EQ(m.ice_candidate().sdp_mline_index(), -1); }),
};

INSTANTIATE_TEST_SUITE_P(Connect, WireVectorTest, testing::ValuesIn(kCases), proto::testing::LabelName());

// The binary format carries no message names, so the vectors above would still pass if a message
// were renamed. This test holds the names themselves, including the double m in Incomming.
TEST(ConnectTypeNameTest, NestedNamesKeepTheirSpelling) {
    EXPECT_EQ(ConnectServerMesgIncomming().GetTypeName(), "vopa.connect.ConnectServerMesgIncomming");
    // The generated C++ class joins nested names with underscores, while the schema name joins
    // them with dots.
    EXPECT_EQ(ConnectClientMesgEvent_IncommingConnectionEvent_DirectConnectionInfo().GetTypeName(),
              "vopa.connect.ConnectClientMesgEvent.IncommingConnectionEvent.DirectConnectionInfo");
    EXPECT_EQ(ConnectDeviceConfig_WatermarkConfig_RandomStrategyConfig().GetTypeName(),
              "vopa.connect.ConnectDeviceConfig.WatermarkConfig.RandomStrategyConfig");
    EXPECT_EQ(ConnectServerMesgIceServers_IceServer().GetTypeName(),
              "vopa.connect.ConnectServerMesgIceServers.IceServer");
}

}  // namespace
}  // namespace vopa::connect
