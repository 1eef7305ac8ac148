#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "protocol/rd_audio_source.h"

namespace vopa::testing {

// The viewer's sound as a test makes it: a 440 Hz stereo tone at 48 kHz,
// 10 ms a time at the pace of a sound card, on a thread of its own.
class ToneAudioSource : public RDAudioSource {
public:
    static constexpr uint32_t kRate = 48000;
    static constexpr double kHertz = 440;

    ~ToneAudioSource() override { Stop(); }

    void AttachRunner(ThreadRunner*) override { ++attachments; }
    PcmRing& ring() override { return ring_; }

    void Start() {
        thread_ = std::thread([this] {
            auto next = std::chrono::steady_clock::now();
            while (!stop_) {
                Produce();
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::atomic<int> attachments{0};

private:
    void Produce() {
        int16_t chunk[kRate / 100 * 2];
        for (uint32_t i = 0; i < kRate / 100; ++i, ++sample_) {
            const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * kHertz * sample_ / kRate));
            chunk[2 * i] = chunk[2 * i + 1] = value;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(chunk);
        for (size_t i = 0; i < sizeof(chunk); ++i) ring_.data[(ring_.write + i) & (PcmRing::kSize - 1)] = bytes[i];
        ring_.write += sizeof(chunk);
        dataAvailable(PCMAudioFormat{kRate, 16, 2});
    }

    PcmRing ring_;
    uint64_t sample_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vopa::testing
