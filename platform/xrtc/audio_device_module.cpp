/*
 * Implements an audio device whose playout advances when the program asks for samples. libwebrtc
 * registers its transport and steps through the init and start calls, which just set flags; Pull
 * then fetches the mix from that transport in 10 ms chunks on the caller's thread. One mutex
 * covers the transport and the flags, and Pull yields audio only between StartPlayout and
 * StopPlayout while a transport is registered.
 */
#include "platform/xrtc/audio_device_module.h"

#include "platform/xrtc/object.h"

namespace vopa::platform::xrtc {
namespace {

constexpr int32_t kMaxChannels = 8;

}  // namespace

// A null transport unregisters the current one. The lock makes this wait for a running pull, so
// the old transport is no longer in use once this returns.
int32_t PullAudioDeviceModule::RegisterAudioCallback(webrtc::AudioTransport* transport) {
    std::lock_guard lock(mutex_);
    transport_ = transport;
    return 0;
}

int32_t PullAudioDeviceModule::Init() {
    std::lock_guard lock(mutex_);
    initialized_ = true;
    return 0;
}

// Clears the flags but keeps the transport; playout must be initialised and started again before a
// pull succeeds.
int32_t PullAudioDeviceModule::Terminate() {
    std::lock_guard lock(mutex_);
    initialized_ = playoutInitialized_ = playing_ = false;
    return 0;
}

bool PullAudioDeviceModule::Initialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

int32_t PullAudioDeviceModule::PlayoutIsAvailable(bool* available) {
    *available = true;
    return 0;
}

int32_t PullAudioDeviceModule::InitPlayout() {
    std::lock_guard lock(mutex_);
    playoutInitialized_ = true;
    return 0;
}

bool PullAudioDeviceModule::PlayoutIsInitialized() const {
    std::lock_guard lock(mutex_);
    return playoutInitialized_;
}

// Needs InitPlayout first. StopPlayout leaves that flag set, so playout can restart without
// another InitPlayout.
int32_t PullAudioDeviceModule::StartPlayout() {
    std::lock_guard lock(mutex_);
    if (!playoutInitialized_) return -1;
    playing_ = true;
    return 0;
}

int32_t PullAudioDeviceModule::StopPlayout() {
    std::lock_guard lock(mutex_);
    playing_ = false;
    return 0;
}

bool PullAudioDeviceModule::Playing() const {
    std::lock_guard lock(mutex_);
    return playing_;
}

int32_t PullAudioDeviceModule::StereoPlayoutIsAvailable(bool* available) const {
    *available = true;
    return 0;
}

bool PullAudioDeviceModule::Pull(int32_t bitsPerSample, int32_t sampleRate, int32_t channels, int32_t frames,
                                 void* buffer) {
    // The lower bound keeps the chunk at one frame or more, so the remainder below never divides
    // by zero. 44100 passes with 441 frames per chunk; 22050 is refused.
    if (bitsPerSample != 16 || channels < 1 || channels > kMaxChannels || sampleRate < 100 ||
        sampleRate % 100 != 0 || frames <= 0 || !buffer) {
        return false;
    }
    // libwebrtc mixes in 10 ms chunks.
    const int32_t chunk = sampleRate / 100;
    // At 48000 Hz a chunk is 480 frames, so 960 passes and 100 does not.
    if (frames % chunk != 0) return false;
    // Held throughout, so that the transport cannot go during the pull.
    std::lock_guard lock(mutex_);
    if (!transport_ || !playing_) return false;
    auto* position = static_cast<int16_t*>(buffer);
    for (int32_t done = 0; done < frames; done += chunk) {
        size_t filled = 0;
        int64_t elapsedMs = 0;
        int64_t ntpMs = 0;
        // The size argument covers one sample across all channels, 4 bytes for stereo.
        if (transport_->NeedMorePlayData(chunk, sizeof(int16_t) * channels, channels, sampleRate, position, filled,
                                         &elapsedMs, &ntpMs) != 0) {
            // Chunks already written stay in the buffer, so its content is partial after a false.
            return false;
        }
        // Counts samples, not bytes: 480 stereo frames move it by 960.
        position += static_cast<size_t>(chunk) * channels;
    }
    return true;
}

}  // namespace vopa::platform::xrtc

using vopa::platform::xrtc::HandOver;
using vopa::platform::xrtc::Make;

extern "C" {

XRTC_VopaAudioDeviceModuleOpaque* XRTC_VopaAudioDeviceModule_Create(void) {
    return HandOver(Make<XRTC_VopaAudioDeviceModuleOpaque>());
}

bool XRTC_AudioDeviceModule_Pull(XRTC_VopaAudioDeviceModuleOpaque* module, int32_t bits_per_sample,
                                 int32_t sample_rate, int32_t channels, int32_t frames, void* buffer) {
    return module && module->module->Pull(bits_per_sample, sample_rate, channels, frames, buffer);
}

}
