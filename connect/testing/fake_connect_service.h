#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/scoped_temp_dir.h"
#include "proto/connect/service.pb.h"

namespace vopa::testing {

// The fake Connect service (testing/peers/fake_connect) as a program on
// 127.0.0.1, with its certificates in a folder of its own. It reports every
// event and every message a device sends; the test reads them in order.
class FakeConnectService {
public:
    struct Device {
        std::string id;
        std::string token;
        // Passed on only with an e-mail, which the sign-in page hands out.
        std::string account = "account";
        std::string email = {};
    };

    explicit FakeConnectService(const std::vector<Device>& devices, const std::vector<std::string>& options = {});
    FakeConnectService(const FakeConnectService&) = delete;
    FakeConnectService& operator=(const FakeConnectService&) = delete;
    ~FakeConnectService() { process_.Terminate(); }

    // 0 when the program did not start.
    int port() const { return port_; }
    // The sign-in page's, when the options ask for it with "--auth-port"; else 0.
    int authPort() const { return authPort_; }
    // Trusted by the client's certificate check when SSL_CERT_FILE names it.
    std::string caFile() const { return certs_.Child("ca.pem"); }
    // A file of its certificate folder: "ca.key", "server.pem", "server.key".
    std::string certificateFile(const std::string& name) const { return certs_.Child(name); }
    // "localhost:<port>", the name its certificate carries.
    std::string address() const { return "localhost:" + std::to_string(port_); }

    // The waits for events and for received messages each read on from where
    // they stopped, so neither hides lines from the other.
    // Waits for the next event line equal to `line`, skipping others.
    bool WaitForEvent(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The next message the device sent that `accept` takes, skipping others.
    std::optional<connect::ConnectClientMesg> NextReceived(
        const std::string& device, const std::function<bool(const connect::ConnectClientMesg&)>& accept,
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Lines read so far, in order.
    const std::vector<std::string>& events() const { return events_; }

    // Writes the bytes as they are to the device's stream.
    void Write(const std::string& device, const std::string& bytes);
    // Writes each message as one frame, all in one write.
    void Send(const std::string& device, const std::vector<connect::ConnectServerMesg>& messages);
    // Returns once the fault is in force.
    bool SetFault(const std::string& device, const std::string& fault);
    void Close(const std::string& device);
    // Writes the bytes as they are, then ends the connection without TLS
    // close_notify: the client reads both at once.
    void End(const std::string& device, const std::string& bytes);
    // Writes a TLS record that does not decrypt.
    void Corrupt(const std::string& device);

private:
    std::optional<std::string> LineAt(size_t index, std::chrono::steady_clock::time_point deadline);

    platform::testing::ScopedTempDir certs_;
    platform::testing::LineProcess process_;
    int port_ = 0;
    int authPort_ = 0;
    std::vector<std::string> events_;
    size_t eventCursor_ = 0;
    size_t receivedCursor_ = 0;
};

}  // namespace vopa::testing
