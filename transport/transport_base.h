#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>

struct evbuffer;

namespace vopa {
class RtcPeerInterface;
}

// States of a transport, as its update handler receives them.
enum TransportStateValue : int32_t {
    kTransportDisconnected = 0,
    kTransportConnected = 1,
    kTransportConnecting = 2,
};

// The type id of each transport kind: the first half of the error code the
// user sees ("<type id>.<error>").
enum TransportTypeId : int32_t {
    kTransportAggregatorId = 1,
    kTcpTransportId = 2,
    kSslTransportId = 3,
    kJingleTunnelTransportId = 4,
    kJingleLoginTransportId = 5,
    kWolTransportId = 11,
    kLocalPeerTransportId = 12,
};

// Error 0 with a change to the disconnected state: an ordinary or requested disconnect.
inline constexpr int32_t kTransportNoError = 0;

class TransportBase;

// The owner of a transport. Always called on the session pump's thread.
class TransportUpdateHandler {
public:
    // `error` means something only when `state` is kTransportDisconnected.
    virtual void OnTransportStateChanged(TransportBase* transport, int state, int error) = 0;
    // Progress of a connect attempt, without a state change; `detail` may be null.
    virtual void OnTransportEvent(TransportBase* /*transport*/, int /*event*/, const char* /*detail*/) {}

protected:
    ~TransportUpdateHandler() = default;
};

// One layer of a connection: a small state machine, a pair of libevent
// buffers for the layer above (input: bytes that arrived from below; output:
// bytes to send) and one update handler told about every state change.
//
// A transport's buffers stay valid while it is disconnected; they may be
// replaced only by its next Connect or freed by its destruction, so the layer
// above can still unhook itself from them when told of the disconnect.
class TransportBase {
public:
    TransportBase() = default;
    TransportBase(const TransportBase&) = delete;
    TransportBase& operator=(const TransportBase&) = delete;
    virtual ~TransportBase() = default;

    // Starts connecting, on the session pump; may report states before returning.
    virtual void Connect() = 0;
    // Stops; reports state 0 with error 0 unless already disconnected.
    virtual void Disconnect() = 0;
    // This transport's pair for the layer above; two nulls for kinds without bytes.
    virtual void GetBuffers(evbuffer** input, evbuffer** output) = 0;
    virtual int GetTypeId() = 0;
    // The pair of the transport below, given before Connect; ignored by default.
    virtual void SetLowerBuffers(evbuffer* /*input*/, evbuffer* /*output*/) {}
    // The socket's addresses, for kinds with a socket; false leaves `address` untouched.
    virtual bool GetLocalAddress(sockaddr_storage* /*address*/) { return false; }
    virtual bool GetRemoteAddress(sockaddr_storage* /*address*/) { return false; }
    virtual evbuffer* GetInputBuffer();
    virtual evbuffer* GetOutputBuffer();
    virtual bool IsConnected() { return state_ == kTransportConnected; }
    // The peer connection under this transport's bytes, for tunnel kinds.
    virtual std::shared_ptr<vopa::RtcPeerInterface> GetPeerConnection() { return nullptr; }

    int GetState() const { return state_; }
    TransportUpdateHandler* GetUpdateHandler() const { return handler_; }
    void SetUpdateHandler(TransportUpdateHandler* handler) { handler_ = handler; }

protected:
    // Stores `state` and then tells the handler; nothing when it is the current state.
    void SetState(int state, int error) { SetStateReporting(this, state, error); }
    // SetState, naming `reported` to the handler as the transport that changed
    // (a chain names its failing child).
    void SetStateReporting(TransportBase* reported, int state, int error);
    // Passes a connect-progress event to the handler, if any.
    void NotifyEvent(int event, const char* detail);

private:
    int32_t state_ = kTransportDisconnected;
    TransportUpdateHandler* handler_ = nullptr;
};
