#pragma once

#include "proto/connect/service.pb.h"

namespace vopa {

// Hands each part of a message from the service to its handler. A message
// may carry any number of parts; they are handled in one fixed order, the
// peer's signal before its presence and the sign-on before a close.
class ConnectServerMessageDispatcher {
public:
    class Handler {
    public:
        virtual void OnIncomingMessage(const connect::ConnectServerMesgIncomming& incoming) = 0;
        virtual void OnPresence(const connect::ConnectServerMesgPresence& presence) = 0;
        virtual void OnConnected(const connect::ConnectServerMesgConnected& connected) = 0;
        virtual void OnClose(const connect::ConnectServerMesgClose& close) = 0;
        virtual void OnPing(const connect::ConnectServerMesgPing& ping) = 0;
        virtual void OnUpdateTokens(const connect::ConnectServerMesgUpdateTokens& update) = 0;
        virtual void OnIceServers(const connect::ConnectServerMesgIceServers& servers) = 0;
        virtual void OnAuthCompleted(const connect::ConnectServerMesgAuthCompleted& completed) = 0;
        virtual void OnBroadcastMessage(const connect::ConnectServerMesgBroadcastSend& broadcast) = 0;
        virtual void OnPresenceAllOffline(const connect::ConnectServerMesgPresenceAllOffline& offline) = 0;
        virtual void OnAuthCodeIdTokenRequired(const connect::ConnectServerMesgRedeemAuthCodeIDTokenRequired& part) = 0;
        virtual void OnRedeemAuthCodeRequested(const connect::ConnectServerMesgRequestRedeemAuthCode& part) = 0;
        virtual void OnTokenRevoked(const connect::ConnectServerMesgTokenRevoked& revoked) = 0;
        virtual void OnDeviceConfig(const connect::ConnectServerMesgDeviceConfig& config) = 0;
        virtual void OnForceSessionDisconnect(const connect::ConnectServerMesgForceSessionDisconnect& part) = 0;
        virtual void OnSetDeviceName(const connect::ConnectServerMesgSetDeviceName& name) = 0;

    protected:
        ~Handler() = default;
    };

    explicit ConnectServerMessageDispatcher(Handler& handler) : handler_(handler) {}

    void Dispatch(const connect::ConnectServerMesg& message) const;

private:
    Handler& handler_;
};

}  // namespace vopa
