// The engine against headless Chromium, in a network namespace of the
// test's own with only 127.0.0.1: a page answers our offer and echoes what
// arrives on our data channel.

#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/private_network.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/xrtc_peer.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform {
namespace {

using testing::XrtcChannelEnd;
using testing::XrtcEvents;
using testing::XrtcHandle;
using testing::XrtcPeer;
using testing::XrtcText;

constexpr size_t kPayloadSize = 1024 * 1024;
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

std::string Json(const std::string& type, const std::string& sdp) {
    Json::Value description;
    description["type"] = type;
    description["sdp"] = sdp;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, description);
}

std::string AnswerSdp(const std::string& text) {
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &answer, &errors)) return {};
    return answer["type"].asString() == "answer" ? answer["sdp"].asString() : std::string();
}

std::vector<std::string> CandidateAddresses(const std::string& sdp) {
    std::vector<std::string> addresses;
    std::istringstream lines(sdp);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("a=candidate:", 0) != 0) continue;
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        addresses.push_back(field);
    }
    return addresses;
}

class XrtcChromiumTest : public ::testing::Test {
protected:
    void SetUp() override { XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_WARNING); }
    void TearDown() override { EXPECT_EQ(XRTC_Object_GetLiveCount(), 0); }
};

TEST_F(XrtcChromiumTest, PageAnswersOurOfferAndEchoesTheDataChannel) {
    // Before any thread starts: the engine's threads and Chromium follow.
    ASSERT_TRUE(testing::EnterPrivateLoopbackNetwork());
    XrtcEvents events;
    XrtcHandle<XRTC_PeerConnectionFactoryOpaque> factory(
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr));
    {
        XrtcPeer peer(factory.get(), events);
        XrtcChannelEnd channel(peer.CreateDataChannel("rtc"), events);
        ASSERT_TRUE(channel.channel());
        XrtcHandle<XRTC_SessionDescriptionOpaque> offer;
        ASSERT_EQ(peer.CreateOffer(offer), "");
        ASSERT_EQ(peer.SetLocalDescription(offer.get()), "");
        ASSERT_TRUE(peer.WaitForGatheringComplete());
        const std::string offerSdp =
            XrtcText(XRTC_SessionDescription_GetSDP(XRTC_PeerConnection_GetLocalDescription(peer.connection())));

        SignallingServer server(Json("offer", offerSdp));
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
        const auto answerText = server.WaitForAnswer();
        ASSERT_TRUE(answerText);
        const std::string answerSdp = AnswerSdp(*answerText);
        ASSERT_FALSE(answerSdp.empty()) << *answerText;
        const auto addresses = CandidateAddresses(answerSdp);
        EXPECT_FALSE(addresses.empty()) << answerSdp;
        for (const std::string& address : addresses) EXPECT_EQ(address, "127.0.0.1");

        XRTC_SessionDescriptionOpaque* created = nullptr;
        XRTC_StringOpaque* message = nullptr;
        ASSERT_TRUE(XRTC_SessionDescription_Create(XRTC_SDP_ANSWER, answerSdp.c_str(), &created, &message))
            << XrtcText(message);
        XrtcHandle<XRTC_SessionDescriptionOpaque> answer(created);
        ASSERT_EQ(peer.SetRemoteDescription(answer.get()), "");
        ASSERT_TRUE(peer.WaitForConnectionState(XRTC_CONNECTION_CONNECTED));
        ASSERT_TRUE(channel.WaitForState(XRTC_DATA_CHANNEL_OPEN));

        std::mt19937 random(4);
        std::vector<uint8_t> payload(kPayloadSize);
        for (uint8_t& value : payload) value = static_cast<uint8_t>(random());
        ASSERT_EQ(channel.Send(payload, kMessageSize, 1024 * 1024), "");
        ASSERT_TRUE(channel.WaitForReceived(kPayloadSize));
        EXPECT_TRUE(channel.TakeReceived() == payload);
        chromium.Terminate();
    }
    factory = XrtcHandle<XRTC_PeerConnectionFactoryOpaque>();
}

}  // namespace
}  // namespace vopa::platform
