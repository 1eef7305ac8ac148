// Compression of a control stream that carries statistics, as a session
// sends them once a second: the stream's zstd filter (one zstd stream for the
// whole session, flushed after every message, into one output buffer)
// against libzstd's streaming API used the same way (ZSTD_compressStream2,
// a flush per message), and against one-shot compression of each message
// alone. ratio is plain bytes over bytes on the wire; the time per
// iteration is the time per message.

#include <benchmark/benchmark.h>
#include <zstd.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/logger.h"
#include "base/streams/static_memory_stream.h"
#include "bench/second_thread.h"
#include "proto/frame_writer.h"
#include "proto/rtc/session.pb.h"
#include "session/control/compress_zstd.h"
#include "session/control/filter_buffer.h"

namespace {

constexpr int kMessages = 600;

// The peer-connection JSON of one second: the same keys every time, counters
// that grow and rates that wander.
std::string PeerConnectionJson(int second, std::mt19937& random) {
    std::string json = "[";
    const char* kinds[] = {"outbound-rtp", "inbound-rtp", "media-source", "codec", "candidate-pair"};
    for (int i = 0; i < 5; ++i) {
        json += "{\"id\":\"" + std::string(kinds[i]) + "_" + std::to_string(1000 + i) + "\",\"type\":\"" + kinds[i] +
                "\",\"timestamp\":" + std::to_string(1700000000000LL + second * 1000LL) +
                ",\"bytesSent\":" + std::to_string(second * 250000 + random() % 5000) +
                ",\"packetsSent\":" + std::to_string(second * 240 + random() % 10) +
                ",\"framesEncoded\":" + std::to_string(second * 60) +
                ",\"totalEncodeTime\":" + std::to_string(second * 0.41 + (random() % 100) / 1000.0) +
                ",\"frameWidth\":1920,\"frameHeight\":1080,\"framesPerSecond\":" + std::to_string(58 + random() % 3) +
                ",\"mimeType\":\"video/VP8\",\"payloadType\":96,\"clockRate\":90000,\"currentRoundTripTime\":0.0" +
                std::to_string(10 + random() % 20) + "},";
    }
    json.back() = ']';
    return json;
}

std::vector<std::string> StatisticsFrames() {
    std::mt19937 random(7);
    std::vector<std::string> frames;
    for (int second = 0; second < kMessages; ++second) {
        vopa::rtcproto::ControlPeer message;
        auto& stats = *message.mutable_stats();
        auto& combined = *stats.mutable_video_encoder()->mutable_combined();
        combined.set_timestamp_ms(1000ull * second);
        for (auto* cell : {combined.mutable_encode_time_us(), combined.mutable_frame_size(), combined.mutable_rtt_ms()}) {
            cell->set_min(1000 + random() % 500);
            cell->set_max(5000 + random() % 500);
            cell->set_avg(3000 + random() % 500);
            cell->set_count(60);
        }
        stats.mutable_desktop_capture()->set_timestamp(1000ull * second);
        stats.mutable_peer_connection()->set_stats_json(PeerConnectionJson(second, random));
        frames.push_back(*vopa::proto::EncodeFrame(message));
    }
    return frames;
}

void BM_CompressZSTDFilter(benchmark::State& state) {
    const std::vector<std::string> frames = StatisticsFrames();
    const auto logger = vopa::Logger::Create();
    uint64_t plain = 0;
    uint64_t wire = 0;
    size_t next = 0;
    auto compressor = std::make_unique<vopa::CompressZSTD>(logger->GetComponent("bench"));
    vopa::FilterBuffer output;
    for (auto _ : state) {
        if (next == frames.size()) {  // a new session: a fresh zstd stream
            next = 0;
            compressor = std::make_unique<vopa::CompressZSTD>(logger->GetComponent("bench"));
        }
        vopa::StaticMemoryStream input(std::string_view(frames[next]));
        output.SetSize(0);  // sent
        if (!compressor->Filter(input, output)) state.SkipWithError("filter failed");
        plain += frames[next].size();
        wire += output.size();
        ++next;
    }
    state.counters["ratio"] = static_cast<double>(plain) / static_cast<double>(wire);
    state.counters["bytes_per_message"] = static_cast<double>(plain) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CompressZSTDFilter);

// The fair peer: one libzstd stream a session, flushed after every message.
void BM_LibzstdStreamFlushPerMessage(benchmark::State& state) {
    const std::vector<std::string> frames = StatisticsFrames();
    std::string output(ZSTD_compressBound(64 * 1024), '\0');
    ZSTD_CCtx* context = nullptr;
    const auto newSession = [&] {
        ZSTD_freeCCtx(context);
        context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, vopa::CompressZSTD::kLevel);
    };
    newSession();
    uint64_t plain = 0;
    uint64_t wire = 0;
    size_t next = 0;
    for (auto _ : state) {
        if (next == frames.size()) {
            next = 0;
            newSession();
        }
        ZSTD_inBuffer in{frames[next].data(), frames[next].size(), 0};
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const size_t left = ZSTD_compressStream2(context, &out, &in, ZSTD_e_flush);
        if (ZSTD_isError(left) || left != 0) state.SkipWithError("ZSTD_compressStream2 failed");
        plain += frames[next].size();
        wire += out.pos;
        ++next;
    }
    ZSTD_freeCCtx(context);
    state.counters["ratio"] = static_cast<double>(plain) / static_cast<double>(wire);
}
BENCHMARK(BM_LibzstdStreamFlushPerMessage);

// Each message alone, with no stream: a weaker ratio, shown for scale.
void BM_LibzstdOneShotPerMessage(benchmark::State& state) {
    const std::vector<std::string> frames = StatisticsFrames();
    std::string output(ZSTD_compressBound(64 * 1024), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    uint64_t plain = 0;
    uint64_t wire = 0;
    size_t next = 0;
    for (auto _ : state) {
        if (next == frames.size()) next = 0;
        const size_t size = ZSTD_compressCCtx(context, output.data(), output.size(), frames[next].data(),
                                              frames[next].size(), vopa::CompressZSTD::kLevel);
        if (ZSTD_isError(size)) state.SkipWithError("ZSTD_compress failed");
        plain += frames[next].size();
        wire += size;
        ++next;
    }
    ZSTD_freeCCtx(context);
    state.counters["ratio"] = static_cast<double>(plain) / static_cast<double>(wire);
}
BENCHMARK(BM_LibzstdOneShotPerMessage);

}  // namespace

BENCHMARK_MAIN();
