// Decoding recorded RFB streams of TigerVNC's Xvnc (a 1920 x 1080 desktop: a
// photo, then text scrolled through the screen) per encoding, by our RFB
// context and by libvncclient, both reading the same bytes from a replaying
// server on 127.0.0.1, in the same run. Bytes per second are those of the
// decoded 32-bit pixels.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/second_thread.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"
#include "protocol/testing/vnc_servers.h"
#include "protocol/vnc/vnc_socket_client.h"
#include "protocol/vnc/vnce_dispatch.h"

namespace {

using namespace std::chrono_literals;
// Record drives a live Xvnc through the pictures while our client decodes, and caches the raw
// server bytes under the encoding's name. Both benchmark functions fetch that Recording before
// their timed loop. Each iteration then has ReplayServer write the bytes to one new connection
// from a second thread, while the decoder reads until the stream ends. The client must be gone
// before that thread is joined, because its disconnect is what normally ends the serving.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kScrollSteps = 4;

struct Recording {
    std::string bytes;       // everything the server sent
    // Counted by our own client while recording; a replay must reach the same number, and both
    // byte rates derive from it.
    int64_t pixels = 0;      // the pixels its rectangles decode to
    bool complete = false;   // the decoded picture matched each screen
};

// The pictures shown while recording: a photo-like plasma, then a page of
// text scrolled by a few lines at a time.
class Pictures {
public:
    Pictures() {
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        Convert({"-seed", "3", "-size", size, "plasma:fractal", "-blur", "0x1", folder_.Child("photo.png")});
        std::string text;
        for (int line = 0; line < 80; ++line) {
            text += "Line " + std::to_string(line) +
                    ": the quick brown fox jumps over the lazy dog, remote desktops scroll text all day long\n";
        }
        // The page is 1080 + 4 * 120 = 1560 pixels high, so the last crop, rows 360 to 1439, is
        // still a full screen.
        Convert({"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight + kScrollSteps * 120), "xc:white",
                 "-fill", "black", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "-pointsize",
                 "18", "-annotate", "+10+24", text, folder_.Child("page.png")});
        for (int step = 0; step < kScrollSteps; ++step) {
            Convert({folder_.Child("page.png"), "-crop", size + "+0+" + std::to_string(step * 120), "+repage",
                     Frame(step)});
        }
    }
    std::string Photo() const { return folder_.Child("photo.png"); }
    std::string Frame(int step) const { return folder_.Child("text" + std::to_string(step) + ".png"); }

private:
    static void Convert(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        vopa::platform::testing::RunProgram(args);
    }
    vopa::platform::testing::ScopedTempDir folder_;
};

// Shows a picture and decodes until the framebuffer shows it (for JPEG:
// until it comes close).
bool ShowAndDecode(vopa::testing::XvncServer& server, vopa::testing::VncSocketClient& client,
                   const std::string& picture, bool lossy) {
    vopa::testing::RunOnDisplay(server.display(), {"display", "-window", "root", picture});
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (!client.Pump(250ms)) return false;
        const std::string screen = vopa::testing::Screenshot(server.display());
        // A lossless stream is done at its first exact match. JPEG needs 30 dB and at least five
        // rounds: attempts 0 to 3 fail before Psnr is even computed.
        if (lossy ? attempt >= 4 && client.Psnr(screen) >= 30 : client.Mismatches(screen) == 0) return true;
    }
    return false;
}

// Records one stream per set of announced encodings, once per process.
const Recording& Record(const std::string& name, const std::vector<int32_t>& encodings) {
    static std::map<std::string, Recording> recordings;
    // The name alone is the key, so a name must always come with the same encodings; on a hit the
    // list is ignored.
    if (auto found = recordings.find(name); found != recordings.end()) return found->second;
    static const Pictures pictures;
    // The entry exists before anything can fail, so a failed recording stays cached as incomplete
    // and is not retried. std::map keeps this reference valid when later names are added.
    Recording& recording = recordings[name];
    vopa::testing::XvncServer server(kWidth, kHeight);
    if (!server.started()) return recording;
    vopa::testing::RunOnDisplay(server.display(), {"display", "-window", "root", pictures.Frame(0)});
    vopa::testing::VncSocketClient client(server.port(), encodings);
    client.callbacks().keepRectangles = false;
    client.recording = true;
    const bool lossy = std::find(encodings.begin(), encodings.end(), -26) != encodings.end();
    bool complete = client.connected() && ShowAndDecode(server, client, pictures.Photo(), lossy);
    for (int step = 0; complete && step < kScrollSteps; ++step) {
        complete = ShowAndDecode(server, client, pictures.Frame(step), lossy);
    }
    recording.bytes = client.received;
    recording.pixels = client.callbacks().decodedPixels;
    recording.complete = complete;
    return recording;
}

// Serves one recording to each client that connects, ignoring what the
// client sends, and closes once the client has gone.
class ReplayServer {
public:
    explicit ReplayServer(const std::string& bytes) : bytes_(bytes) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which lets the kernel pick a free one; getsockname below reads it
        // back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        listen(listener_, 4);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~ReplayServer() { close(listener_); }

    uint16_t port() const { return port_; }

    // Serves the next client on a thread of its own.
    std::thread ServeOne() {
        // The thread uses this object and the recording's bytes, so the caller has to join it
        // before either goes away.
        return std::thread([this] {
            const int fd = accept(listener_, nullptr, nullptr);
            size_t written = 0;
            bool shut = false;
            for (;;) {
                // POLLOUT is requested only while bytes remain. An idle socket is writable, so
                // asking for it after the last byte would make this loop spin.
                pollfd events{fd, static_cast<short>(POLLIN | (written < bytes_.size() ? POLLOUT : 0)), 0};
                if (poll(&events, 1, 5000) <= 0) break;
                // The client's requests are drained so that they do not pile up in the socket; a
                // read of 0 means it has disconnected.
                if (events.revents & POLLIN) {
                    char discard[4096];
                    if (read(fd, discard, sizeof discard) <= 0) break;
                }
                if ((events.revents & POLLOUT) && written < bytes_.size()) {
                    const ssize_t count = write(fd, bytes_.data() + written, std::min<size_t>(bytes_.size() - written, 1 << 16));
                    if (count <= 0) break;
                    written += static_cast<size_t>(count);
                }
                if (written == bytes_.size() && !shut) {
                    // Closing only the sending side shows the client the end of the stream, while
                    // its remaining requests can still be read.
                    shutdown(fd, SHUT_WR);
                    shut = true;
                }
            }
            close(fd);
        });
    }

private:
    // Not a copy: the recording lives in Record's static map, which outlives the replay.
    const std::string& bytes_;
    int listener_ = -1;
    uint16_t port_ = 0;
};

const std::map<std::string, std::vector<int32_t>>& EncodingSets() {
    static const std::map<std::string, std::vector<int32_t>> sets = {
        {"Raw", {}},
        {"Hextile", {vopa::kVncEncodingHextile}},
        {"ZRLE", {vopa::kVncEncodingZrle}},
        {"Tight", {vopa::kVncEncodingTight}},
        {"TightJpeg", {vopa::kVncEncodingTight, -26}},
    };
    return sets;
}

void BM_OurContext(benchmark::State& state, const std::string& name) {
    const Recording& recording = Record(name, EncodingSets().at(name));
    if (!recording.complete) return state.SkipWithError("the recording failed (Xvnc, ImageMagick)");
    ReplayServer replay(recording.bytes);
    for (auto _ : state) {
        std::thread serving = replay.ServeOne();
        bool decoded = false;
        {
            // This scope destroys the client before the join. Were it still connected, the serving
            // thread would sit in poll until its five seconds ran out, inside the timed loop.
            vopa::testing::VncSocketClient client(replay.port(), EncodingSets().at(name));
            client.callbacks().keepRectangles = false;
            // Reaching the end is not enough: the pixel count must also equal the recording's.
            decoded = client.DecodeToEnd() && client.callbacks().decodedPixels == recording.pixels;
        }
        serving.join();
        if (!decoded) return state.SkipWithError("our context did not decode the whole stream");
    }
    state.SetBytesProcessed(state.iterations() * recording.pixels * 4);
}

void QuietLog(const char*, ...) {}

void BM_Libvncclient(benchmark::State& state, const std::string& name) {
    const Recording& recording = Record(name, EncodingSets().at(name));
    if (!recording.complete) return state.SkipWithError("the recording failed (Xvnc, ImageMagick)");
    ReplayServer replay(recording.bytes);
    rfbClientLog = rfbClientErr = QuietLog;
    for (auto _ : state) {
        std::thread serving = replay.ServeOne();
        // Eight bits per sample, three samples, four bytes per pixel. The format must fit the
        // recorded bytes, since the replaying server discards the client's request for one.
        rfbClient* client = rfbGetClient(8, 3, 4);
        // The recording's pixels: 32 bits, red in bits 16-23, as our context asked.
        client->format.redShift = 16;
        client->format.greenShift = 8;
        client->format.blueShift = 0;
        client->serverHost = strdup("127.0.0.1");
        client->serverPort = replay.port();
        int argc = 0;
        bool decoded = rfbInitClient(client, &argc, nullptr);
        // The end of the replayed stream makes message handling fail, which is the normal way out.
        // A result of 0 only means half a second without data.
        while (decoded) {
            const int ready = WaitForMessage(client, 500000);
            if (ready < 0) break;
            if (ready > 0 && !HandleRFBServerMessage(client)) break;
        }
        // A failed rfbInitClient has already cleaned up the client, so doing it again would free
        // it twice. After a success this closes the connection and lets the join return.
        if (decoded) rfbClientCleanup(client);
        serving.join();
        if (!decoded) return state.SkipWithError("libvncclient did not connect");
    }
    state.SetBytesProcessed(state.iterations() * recording.pixels * 4);
}

}  // namespace

int main(int argc, char** argv) {
    // Whichever benchmark of an encoding runs first makes its recording, outside the timed loop.
    // Wall-clock time is used because a serving thread shares the work.
    for (const auto& [name, encodings] : EncodingSets()) {
        benchmark::RegisterBenchmark(("BM_OurContext/" + name).c_str(), BM_OurContext, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Libvncclient/" + name).c_str(), BM_Libvncclient, name)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
