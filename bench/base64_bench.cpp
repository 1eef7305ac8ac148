// Base64 throughput on blobs of the largest size the decoder accepts (2 MiB),
// the size of the biggest stored preference blobs.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/streams/base64.h"

namespace {

std::string RandomBlob() {
    std::mt19937 random(64);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string blob(vopa::kBase64DecodeLimit, '\0');
    for (auto& b : blob) b = static_cast<char>(byte(random));
    return blob;
}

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

}  // namespace
