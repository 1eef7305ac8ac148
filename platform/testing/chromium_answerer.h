/*
 * Carries one offer to a browser page and one answer back over plain HTTP. The constructor starts
 * the server thread first and then the browser, whose command line needs the server's port. The
 * page fetches the offer, builds its answer and posts it, and the server thread stores that under
 * a mutex and wakes the waiting test. Requests are served one at a time, each on its own
 * connection.
 */
#pragma once

// Headless Chromium as an answering WebRTC peer: a page of ours answers an
// offer and echoes every message on the data channels the offerer opens.
// Run it inside a network namespace that has only 127.0.0.1.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/testing/line_process.h"
#include "platform/testing/loopback_listening_socket.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa::platform::testing {

// The answer is posted only after candidate gathering is complete, because there is no later
// channel for candidates: they have to be inside the SDP. The state is tested before the handler
// is set, since gathering that has already finished would fire no further event and the promise
// would never resolve.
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
        const LoopbackListeningSocket listening = ListenOnLoopback(8);
        listener_ = listening.fd;
        if (listener_ < 0) return;
        port_ = listening.port;
        // Started in the body, when every member is constructed, because Serve uses the mutex and
        // condition variable declared after the thread.
        thread_ = std::thread([this] { Serve(); });
    }
    // The shutdown makes the blocked accept fail, which ends Serve. The descriptor is closed only
    // after the join, so the thread can't call accept on a number that has been reused.
    ~SignallingServer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    // Returns at once when the answer is already there, and nothing after 30 seconds without one.
    // The answer is copied, not taken, so a later call gets it again.
    std::optional<std::string> WaitForAnswer() {
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, std::chrono::seconds(30), [&] { return answer_.has_value(); });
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
        // One read may bring part of the header or some of the body with it, so bytes are
        // collected until the blank line appears.
        while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t count = read(client, buffer, sizeof buffer);
            if (count <= 0) return;
            request.append(buffer, static_cast<size_t>(count));
        }
        size_t bodyLength = 0;
        if (const size_t at = request.find("Content-Length: "); at != std::string::npos && at < headerEnd) {
            // The name with its colon and space is 16 characters; stoul stops at the line break,
            // so "Content-Length: 52" gives 52. Without the header the length stays 0.
            bodyLength = std::stoul(request.substr(at + 16));
        }
        while (request.size() < headerEnd + 4 + bodyLength) {
            const ssize_t count = read(client, buffer, sizeof buffer);
            if (count <= 0) return;
            request.append(buffer, static_cast<size_t>(count));
        }
        std::string body = "{}";
        std::string type = "application/json";
        // The space after the path makes the match exact: "GET /offer " doesn't start with "GET /
        // ". Any other request gets an empty JSON object, as the POST does.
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

// The browser on the page that `server` serves.
class ChromiumAnswerer {
public:
    explicit ChromiumAnswerer(std::string offerJson)
        : server_(std::move(offerJson)),
          chromium_({"/usr/bin/chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--log-level=3", "--user-data-dir=" + profile_.path(), "--allow-loopback-in-peer-connection",
                     "--disable-features=WebRtcHideLocalIpsWithMdns", "--force-webrtc-ip-handling-policy=default",
                     "--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream",
                     "http://127.0.0.1:" + std::to_string(server_.port()) + "/"}) {}
    ~ChromiumAnswerer() { chromium_.Terminate(); }

    bool started() const { return server_.port() != 0 && chromium_.started(); }
    // The page's answer as {"type", "sdp"}, its candidates in it.
    std::optional<std::string> WaitForAnswer() { return server_.WaitForAnswer(); }

private:
    // Declaration order matters: the browser's arguments read the server's port and the profile's
    // path, so both must be constructed before it.
    SignallingServer server_;
    ScopedTempDir profile_;
    LineProcess chromium_;
};

}  // namespace vopa::platform::testing
