#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "transport/transport_base.h"

struct bufferevent;
struct event_base;

namespace vopa {
class LogComponent;
}

// The lowest transport of a direct computer: resolves the host name and
// opens one TCP connection through a socket bufferevent on the session
// pump's loop; the layer above reads and writes the bufferevent's buffers.
// Errors are the Windows socket numbers (10061 refused, 10060 timed out).
class TcpTransport : public TransportBase {
public:
    static constexpr int kNameNotResolvedError = 2;
    static constexpr int kTimedOutError = 10060;
    static constexpr size_t kMaxHostLength = 255;

    TcpTransport(const std::shared_ptr<vopa::LogComponent>& parentLog, event_base* base);
    ~TcpTransport() override;

    // Before Connect; a longer host name is cut to 255 characters.
    void SetHost(const std::string& host, uint16_t port);
    const std::string& host() const { return host_; }

    void Connect() override;
    // Reports the disconnect and stops reading and writing; the buffers stay
    // until the next Connect or destruction.
    void Disconnect() override;
    void GetBuffers(evbuffer** input, evbuffer** output) override;
    int GetTypeId() override { return kTcpTransportId; }
    bool GetLocalAddress(sockaddr_storage* address) override;
    bool GetRemoteAddress(sockaddr_storage* address) override;

private:
    static void OnEvent(bufferevent* bev, short events, void* transport);
    void HandleEvent(short events, int error);
    // Connects to the next resolved address; false when none is left.
    bool ConnectToNextAddress();
    // The error of the address just tried ends the attempt unless another address is left.
    void AddressFailed(int error);
    void FreeBufferEvent();
    int Socket() const;
    using AddressQuery = int (*)(int, sockaddr*, socklen_t*);
    bool QueryAddress(AddressQuery query, const char* name, sockaddr_storage* address);

    const std::shared_ptr<vopa::LogComponent> log_;
    event_base* const base_;
    std::string host_;
    uint16_t port_ = 0;
    bufferevent* bev_ = nullptr;
    struct Address {
        sockaddr_storage storage;
        socklen_t length;
    };
    std::vector<Address> addresses_;
    size_t nextAddress_ = 0;
};
