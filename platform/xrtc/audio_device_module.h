/*
 * Declares the pull-driven audio device and the C handle that owns it. libwebrtc drives the
 * overrides while the program calls Pull, possibly on different threads, so both sides meet at the
 * mutex. Operations not overridden here keep the behaviour of libwebrtc's default module.
 */
#pragma once

#include <cstdint>
#include <mutex>

#include "api/make_ref_counted.h"
#include "api/scoped_refptr.h"
#include "modules/audio_device/include/audio_device.h"
#include "modules/audio_device/include/audio_device_default.h"
#include "platform/xrtc/object.h"
#include "platform/xrtc/xrtc.h"

namespace vopa::platform::xrtc {

// An audio device without hardware: playout is whatever the program pulls,
// and nothing is recorded (local audio comes from program sources).
class PullAudioDeviceModule : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
public:
    int32_t RegisterAudioCallback(webrtc::AudioTransport* transport) override;
    int32_t Init() override;
    int32_t Terminate() override;
    bool Initialized() const override;
    int32_t PlayoutIsAvailable(bool* available) override;
    int32_t InitPlayout() override;
    bool PlayoutIsInitialized() const override;
    int32_t StartPlayout() override;
    int32_t StopPlayout() override;
    bool Playing() const override;
    int32_t StereoPlayoutIsAvailable(bool* available) const override;
    // Accepts either setting, because each pull names its own channel count.
    int32_t SetStereoPlayout(bool) override { return 0; }

    // The playout mix as interleaved 16-bit samples; see XRTC_AudioDeviceModule_Pull.
    bool Pull(int32_t bitsPerSample, int32_t sampleRate, int32_t channels, int32_t frames, void* buffer);

private:
    // Mutable so that the const state queries can lock it.
    mutable std::mutex mutex_;
    // Not owned; null until registered. Pull holds the mutex while it uses this pointer.
    webrtc::AudioTransport* transport_ = nullptr;
    bool initialized_ = false;
    // Must be set before playing_ can become true; Terminate clears both.
    bool playoutInitialized_ = false;
    bool playing_ = false;
};

}  // namespace vopa::platform::xrtc

// Keeps a counted reference, so a connection factory that holds its own can outlast this handle.
struct XRTC_VopaAudioDeviceModuleOpaque final : vopa::platform::xrtc::Object {
    const rtc::scoped_refptr<vopa::platform::xrtc::PullAudioDeviceModule> module =
        rtc::make_ref_counted<vopa::platform::xrtc::PullAudioDeviceModule>();
};
