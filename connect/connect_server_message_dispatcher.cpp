/*
 * Splits one service message into its parts and calls the handler once for each part that is set,
 * synchronously and in the order of the lines in Dispatch. The dispatcher holds only a reference
 * to the handler, which must outlive it.
 */
#include "connect/connect_server_message_dispatcher.h"

namespace vopa {

void ConnectServerMessageDispatcher::Dispatch(const connect::ConnectServerMesg& message) const {
    // The checks are independent, since one message can carry several parts. An unset protobuf
    // part reads as an empty default, so without the has_ test its handler would act on a part
    // nobody sent. The references point into the message: a handler that needs a part later must
    // copy it.
    if (message.has_incoming()) handler_.OnIncomingMessage(message.incoming());
    if (message.has_presence()) handler_.OnPresence(message.presence());
    if (message.has_connected()) handler_.OnConnected(message.connected());
    if (message.has_close()) handler_.OnClose(message.close());
    if (message.has_ping()) handler_.OnPing(message.ping());
    if (message.has_update_tokens()) handler_.OnUpdateTokens(message.update_tokens());
    if (message.has_ice_servers()) handler_.OnIceServers(message.ice_servers());
    if (message.has_auth_completed()) handler_.OnAuthCompleted(message.auth_completed());
    if (message.has_broadcast_send()) handler_.OnBroadcastMessage(message.broadcast_send());
    if (message.has_presence_all_offline()) handler_.OnPresenceAllOffline(message.presence_all_offline());
    if (message.has_redeem_auth_code_id_token_required()) {
        handler_.OnAuthCodeIdTokenRequired(message.redeem_auth_code_id_token_required());
    }
    if (message.has_request_redeem_auth_code()) handler_.OnRedeemAuthCodeRequested(message.request_redeem_auth_code());
    if (message.has_token_revoked()) handler_.OnTokenRevoked(message.token_revoked());
    if (message.has_device_config()) handler_.OnDeviceConfig(message.device_config());
    if (message.has_force_session_disconnect()) handler_.OnForceSessionDisconnect(message.force_session_disconnect());
    if (message.has_set_device_name()) handler_.OnSetDeviceName(message.set_device_name());
}

}  // namespace vopa
