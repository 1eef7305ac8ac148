// The engine against headless Chromium, in a network namespace of the
// test's own with only 127.0.0.1: a page answers our offer and echoes what
// arrives on our data channel.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/line_process.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/xrtc_echo_call.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

constexpr size_t kMessageSize = 16 * 1024;

constexpr const char* kPage = R"(<!doctype html>
<script>
(async () => {
  // Chromium lists every interface, loopback included, only to a page that
  // may capture media.
  const media = await navigator.mediaDevices.getUserMedia({audio: true});
  media.getTracks().forEach((track) => track.stop());
  const offer = await (await fetch('/offer')).json();
  const connection = new RTCPeerConnection({iceServers: []});
  connection.ondatachannel = (event) => {
    const channel = event.channel;
    channel.binaryType = 'arraybuffer';
    channel.onmessage = (message) => channel.send(message.data);
  };
  await connection.setRemoteDescription(offer);
  await connection.setLocalDescription(await connection.createAnswer());
  await new Promise((gathered) => {
    if (connection.iceGatheringState === 'complete') return gathered();
    connection.onicegatheringstatechange = () => {
      if (connection.iceGatheringState === 'complete') gathered();
    };
  });
  await fetch('/answer', {method: 'POST', body: JSON.stringify(connection.localDescription)});
})();
</script>
)";

// Serves the page and the offer on 127.0.0.1 and takes the answer back.
class SignallingServer {
public:
    explicit SignallingServer(std::string offer) : offer_(std::move(offer)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SignallingServer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    std::optional<std::string> WaitForAnswer() {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, testing::kXrtcWaitLimit, [&] { return answer_.has_value(); });
        return answer_;
    }

private:
    void Serve() {
        for (;;) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            Answer(client);
            close(client);
        }
    }

    void Answer(int client) {
        std::string request;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t count = read(client, buffer, sizeof buffer);
            if (count <= 0) return;
            request.append(buffer, static_cast<size_t>(count));
        }
        size_t bodyLength = 0;
        if (const size_t at = request.find("Content-Length: "); at != std::string::npos && at < headerEnd) {
            bodyLength = std::stoul(request.substr(at + 16));
        }
        while (request.size() < headerEnd + 4 + bodyLength) {
            const ssize_t count = read(client, buffer, sizeof buffer);
            if (count <= 0) return;
            request.append(buffer, static_cast<size_t>(count));
        }
        std::string body = "{}";
        std::string type = "application/json";
        if (request.rfind("GET / ", 0) == 0) {
            body = kPage;
            type = "text/html";
        } else if (request.rfind("GET /offer ", 0) == 0) {
            body = offer_;
        } else if (request.rfind("POST /answer ", 0) == 0) {
            std::lock_guard lock(mutex_);
            answer_ = request.substr(headerEnd + 4, bodyLength);
            answered_.notify_all();
        }
        const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                     "\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] const ssize_t written = write(client, response.data(), response.size());
    }

    const std::string offer_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<std::string> answer_;
};

class XrtcChromiumTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_F(XrtcChromiumTest, PageAnswersOurOfferAndEchoesTheDataChannel) {
    // Before any thread starts: the engine's threads and Chromium follow.
    ASSERT_TRUE(testing::EnterPrivateLoopbackNetwork());
    testing::XrtcEchoCall call;
    std::string offer;
    ASSERT_EQ(call.MakeOffer(offer), "");
    SignallingServer server(offer);
    ASSERT_NE(server.port(), 0);
    testing::ScopedTempDir profile;
    testing::LineProcess chromium({"/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                   "--no-first-run", "--log-level=3", "--user-data-dir=" + profile.path(),
                                   "--allow-loopback-in-peer-connection",
                                   "--disable-features=WebRtcHideLocalIpsWithMdns",
                                   "--force-webrtc-ip-handling-policy=default", "--use-fake-ui-for-media-stream",
                                   "--use-fake-device-for-media-stream",
                                   "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
    ASSERT_TRUE(chromium.started());
    const std::optional<std::string> answer = server.WaitForAnswer();
    ASSERT_TRUE(answer);
    ASSERT_EQ(call.AcceptAnswer(*answer), "");
    EXPECT_EQ(call.Echo(1024 * 1024, kMessageSize), "");
    chromium.Terminate();
}

}  // namespace
}  // namespace vopa::platform
