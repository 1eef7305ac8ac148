#include "transport/lan/local_peer_frames.h"

#include "base/logging/log.h"
#include "proto/bounded_frame_reader.h"
#include "proto/frame_writer.h"

namespace vopa::local_peer {

connect::ConnectLocalClientMesg ClientHello() {
    connect::ConnectLocalClientMesg message;
    message.mutable_client_hello();
    return message;
}

connect::ConnectLocalClientMesg Ping() {
    connect::ConnectLocalClientMesg message;
    message.mutable_ping();
    return message;
}

connect::ConnectLocalClientMesg PeerSignal(const std::string& connectionId, const std::string& data,
                                           const std::string& authCode, bool afterServerHello) {
    connect::ConnectLocalClientMesg message;
    connect::ConnectVopaMesgPeerSignal* signal =
        afterServerHello ? message.mutable_peer_signal_after_hello() : message.mutable_peer_signal();
    signal->set_connection_id(connectionId);
    signal->set_data(data);
    if (!authCode.empty()) signal->set_auth_code(authCode);
    return message;
}

std::optional<std::string> Frame(const connect::ConnectLocalClientMesg& message) {
    return proto::EncodeFrame(message);
}

ReadEnd ReadServerMessages(const std::shared_ptr<LogComponent>& log, ByteInputStream& in,
                           const std::function<void(const connect::ConnectLocalServerMesg&)>& handle) {
    connect::ConnectLocalServerMesg message;
    for (;;) {
        const proto::BoundedFrameRead read = proto::ReadBoundedFrame(log, in, message, kFrameLimit);
        switch (read.step) {
            case proto::FrameStep::Refused:
                VOPA_LOG_ERROR(log, "Frame from peer is too long or corrupt: {} bytes", read.frameSize);
                return ReadEnd::Refused;
            case proto::FrameStep::Incomplete:
                return ReadEnd::NeedMore;
            case proto::FrameStep::Skipped:
                break;
            case proto::FrameStep::Message:
                handle(message);
                break;
        }
    }
}

}  // namespace vopa::local_peer
