#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::testing {

// A port on 127.0.0.1 that nothing listens on (free when asked).
uint16_t UnusedLoopbackPort();

// tinyproxy on 127.0.0.1: an HTTPS (CONNECT) proxy without authentication.
class TinyProxy {
public:
    TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;
    ~TinyProxy() { process_->Terminate(); }

    // 0 when it did not come up.
    uint16_t port() const { return port_; }
    // What it has logged so far (one line per request, "CONNECT host:port" among them).
    std::string Log() const;

private:
    platform::testing::ScopedTempDir folder_;
    uint16_t port_ = 0;
    std::unique_ptr<platform::testing::LineProcess> process_;
};

// microsocks on 127.0.0.1: a SOCKS5 proxy that wants a user and password.
class MicroSocks {
public:
    MicroSocks(const std::string& user, const std::string& password);
    MicroSocks(const MicroSocks&) = delete;
    MicroSocks& operator=(const MicroSocks&) = delete;
    ~MicroSocks() { process_->Terminate(); }

    uint16_t port() const { return port_; }

private:
    uint16_t port_ = 0;
    std::unique_ptr<platform::testing::LineProcess> process_;
};

}  // namespace vopa::testing
