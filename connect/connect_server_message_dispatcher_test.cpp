/*
 * Checks that the dispatcher delivers the parts that are set, in its fixed order, and nothing
 * else. RecordingHandler turns each call into a short text in a vector, EveryPart builds a message
 * with all the parts, and the tests compare the whole vector, so a missing, extra, repeated or
 * misplaced call fails.
 */
#include "connect/connect_server_message_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vopa {
namespace {

// Records each handled part as its name and, where it has one, a text it carries.
class RecordingHandler : public ConnectServerMessageDispatcher::Handler {
public:
    void OnIncomingMessage(const connect::ConnectServerMesgIncomming& m) override { Add("incoming", m.sender_id()); }
    void OnPresence(const connect::ConnectServerMesgPresence& m) override { Add("presence", m.peer_id()); }
    void OnConnected(const connect::ConnectServerMesgConnected&) override { Add("connected"); }
    void OnClose(const connect::ConnectServerMesgClose& m) override { Add("close", m.message()); }
    void OnPing(const connect::ConnectServerMesgPing&) override { Add("ping"); }
    // Index 0 must exist, here and in the ICE servers below, so a message that sets either part
    // needs at least one entry in it; EveryPart adds one to each.
    void OnUpdateTokens(const connect::ConnectServerMesgUpdateTokens& m) override { Add("tokens", m.tokens(0)); }
    void OnIceServers(const connect::ConnectServerMesgIceServers& m) override { Add("ice", m.servers(0).url()); }
    void OnAuthCompleted(const connect::ConnectServerMesgAuthCompleted& m) override { Add("auth", m.state()); }
    void OnBroadcastMessage(const connect::ConnectServerMesgBroadcastSend& m) override { Add("broadcast", m.payload()); }
    void OnPresenceAllOffline(const connect::ConnectServerMesgPresenceAllOffline&) override { Add("offline"); }
    void OnAuthCodeIdTokenRequired(const connect::ConnectServerMesgRedeemAuthCodeIDTokenRequired& m) override {
        Add("id token", m.text_1());
    }
    void OnRedeemAuthCodeRequested(const connect::ConnectServerMesgRequestRedeemAuthCode& m) override {
        Add("redeem", m.text_2());
    }
    void OnTokenRevoked(const connect::ConnectServerMesgTokenRevoked& m) override { Add("revoked", m.token()); }
    void OnDeviceConfig(const connect::ConnectServerMesgDeviceConfig& m) override {
        // The flag becomes a text so that a part delivered without its content would show as a
        // bare "config".
        Add("config", m.flag_2() ? "flag" : "");
    }
    void OnForceSessionDisconnect(const connect::ConnectServerMesgForceSessionDisconnect& m) override {
        Add("disconnect", m.text_1());
    }
    void OnSetDeviceName(const connect::ConnectServerMesgSetDeviceName& m) override { Add("name", m.device_name()); }

    // Grows with each call and is not cleared between dispatches, so a test that dispatches twice
    // sees the entries of both.
    std::vector<std::string> handled;

private:
    void Add(const std::string& name, const std::string& text = "") {
        // Add("incoming", "s1") records "incoming s1" and Add("ping") just "ping", with no
        // trailing space for the expected lists to allow for.
        handled.push_back(text.empty() ? name : name + " " + text);
    }
};

// Every part, each carrying a text, filled in schema order.
connect::ConnectServerMesg EveryPart() {
    // Presence and close are filled in before incoming and connected, the reverse of how they are
    // handled, so the expected list follows the dispatcher's order and not this one.
    connect::ConnectServerMesg m;
    m.mutable_presence()->set_peer_id("p1");
    m.mutable_close()->set_message("bye");
    // Calling the mutable accessor is enough to make has_connected() true, even with no field set;
    // ping and presence_all_offline rely on the same.
    m.mutable_connected();
    m.mutable_incoming()->set_sender_id("s1");
    m.mutable_ping();
    m.mutable_update_tokens()->add_tokens("t1");
    m.mutable_ice_servers()->add_servers()->set_url("stun:a");
    m.mutable_auth_completed()->set_state("st");
    m.mutable_broadcast_send()->set_payload("wol");
    m.mutable_presence_all_offline();
    m.mutable_redeem_auth_code_id_token_required()->set_text_1("i1");
    m.mutable_request_redeem_auth_code()->set_text_2("r2");
    m.mutable_token_revoked()->set_token("old");
    m.mutable_device_config()->set_flag_2(true);
    m.mutable_force_session_disconnect()->set_text_1("d1");
    m.mutable_set_device_name()->set_device_name("desk");
    return m;
}

TEST(ConnectServerMessageDispatcherTest, EveryPartOfOneMessageReachesItsHandlerInTheFixedOrder) {
    RecordingHandler handler;
    // Dispatch calls the handler before it returns, so the temporary dispatcher may go and the
    // record is complete on the next line.
    ConnectServerMessageDispatcher(handler).Dispatch(EveryPart());
    // The peer's signal before its presence, the sign-on before a close.
    EXPECT_EQ(handler.handled,
              (std::vector<std::string>{"incoming s1", "presence p1", "connected", "close bye", "ping", "tokens t1",
                                        "ice stun:a", "auth st", "broadcast wol", "offline", "id token i1",
                                        "redeem r2", "revoked old", "config flag", "disconnect d1", "name desk"}));
}

TEST(ConnectServerMessageDispatcherTest, OnlyThePartsPresentAreHandled) {
    RecordingHandler handler;
    const ConnectServerMessageDispatcher dispatcher(handler);
    // A message with no parts is valid input and must cause no call at all.
    dispatcher.Dispatch(connect::ConnectServerMesg());
    EXPECT_TRUE(handler.handled.empty());

    connect::ConnectServerMesg two;
    // The name is set before the ping, yet the ping is expected first: the order in which a
    // message is filled plays no part.
    two.mutable_set_device_name()->set_device_name("desk");
    two.mutable_ping();
    dispatcher.Dispatch(two);
    EXPECT_EQ(handler.handled, (std::vector<std::string>{"ping", "name desk"}));
}

}  // namespace
}  // namespace vopa
