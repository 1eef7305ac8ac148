// Base64 throughput on blobs of the largest size the decoder accepts (2 MiB),
// the size of the biggest stored preference blobs, and on 1 MiB against
// OpenSSL's block coder, the peer.

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <random>
#include <string>

#include "base/streams/base64.h"
#include "bench/second_thread.h"

namespace {

// The fixed seed gives the same bytes on each call of the same size, so the encoders and decoders
// compared below work on equal input.
std::string RandomBlob(std::size_t size = vopa::kBase64DecodeLimit) {
    std::mt19937 random(64);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string blob(size, '\0');
    for (auto& b : blob) b = static_cast<char>(byte(random));
    return blob;
}

// The blob is made before the loop and stays out of the timing, while the result string is created
// inside it, so its allocation counts.
void BM_Base64Encode(benchmark::State& state) {
    const std::string blob = RandomBlob();
    for (auto _ : state) {
        std::string text = vopa::Base64Encode(blob);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

// Counted in decoded bytes, so both directions compare on the same scale.
void BM_Base64DecodeToString(benchmark::State& state) {
    const std::string blob = RandomBlob();
    const std::string text = vopa::Base64Encode(blob);
    for (auto _ : state) {
        std::string bytes = vopa::Base64DecodeToString(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_Base64DecodeToString)->Unit(benchmark::kMillisecond);

// 1,048,576 bytes leave a remainder of 1 when divided by 3, so the encoded text ends in two
// padding characters.
constexpr std::size_t kMiB = 1 << 20;

void BM_Base64Encode1MiB(benchmark::State& state) {
    const std::string blob = RandomBlob(kMiB);
    for (auto _ : state) {
        std::string text = vopa::Base64Encode(blob);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_Base64Encode1MiB)->Unit(benchmark::kMillisecond);

void BM_OpensslEncode1MiB(benchmark::State& state) {
    const std::string blob = RandomBlob(kMiB);
    for (auto _ : state) {
        // Four characters for each started group of three bytes, plus one for the terminating NUL
        // that EVP_EncodeBlock writes: 1,048,576 bytes make 349,526 groups, so 1,398,104
        // characters and a buffer of 1,398,105.
        std::string text((blob.size() + 2) / 3 * 4 + 1, '\0');
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                           reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
        // The returned length leaves out the NUL, so this drops the extra byte.
        text.resize(static_cast<std::size_t>(length));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_OpensslEncode1MiB)->Unit(benchmark::kMillisecond);

void BM_Base64Decode1MiB(benchmark::State& state) {
    const std::string text = vopa::Base64Encode(RandomBlob(kMiB));
    for (auto _ : state) {
        std::string bytes = vopa::Base64DecodeToString(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Counts decoded bytes, not the longer text, to match the scale of the encoding benchmarks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_Base64Decode1MiB)->Unit(benchmark::kMillisecond);

// The block decoder keeps the padding's zero bytes; trimming them is part of the job.
void BM_OpensslDecode1MiB(benchmark::State& state) {
    const std::string text = vopa::Base64Encode(RandomBlob(kMiB));
    for (auto _ : state) {
        // The block decoder writes three bytes for every four characters, padding included:
        // 1,398,104 characters need 1,048,578 bytes.
        std::string bytes(text.size() / 4 * 3, '\0');
        const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                           reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        // At most two '=' can end the text. Here both are found, and 1,048,578 - 2 gives back the
        // 1,048,576 bytes of the blob.
        std::size_t padding = 0;
        while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
        bytes.resize(static_cast<std::size_t>(length) - padding);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMiB));
}
BENCHMARK(BM_OpensslDecode1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
