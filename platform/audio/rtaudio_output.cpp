#include <RtAudio.h>

#include <algorithm>
#include <mutex>

#include "platform/audio/audio_output.h"

namespace vopa::platform {
namespace {

// RtAudio reports errors through a plain function without a context. Each
// connection names itself the reporter of the thread that calls into
// RtAudio or renders for it, so a report reaches the connection it concerns.
class RtAudioOutput;
thread_local RtAudioOutput* reportingOutput = nullptr;

// RtAudio's PulseAudio device probe keeps its main loop in a process-wide
// variable: two probes at once quit each other's loops or none. Every call
// that probes, and making and ending an instance, holds this.
std::mutex probeMutex;

class ScopedReporter {
public:
    explicit ScopedReporter(RtAudioOutput* output) : previous_(reportingOutput) { reportingOutput = output; }
    ~ScopedReporter() { reportingOutput = previous_; }

private:
    RtAudioOutput* const previous_;
};

class RtAudioOutput : public AudioOutput {
public:
    // Choosing the sound system probes its devices.
    explicit RtAudioOutput(AudioOutputFactory::ErrorReport onError)
        : onError_(std::move(onError)), audio_(NewRtAudio()) {
        audio_->showWarnings(false);
    }
    ~RtAudioOutput() override {
        ScopedReporter reporter(this);
        std::lock_guard probing(probeMutex);
        if (audio_->isStreamOpen()) audio_->closeStream();
        audio_.reset();
    }

    std::vector<AudioDevice> Devices() override {
        ScopedReporter reporter(this);
        std::lock_guard probing(probeMutex);
        std::vector<AudioDevice> devices;
        const unsigned count = audio_->getDeviceCount();
        for (unsigned id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio_->getDeviceInfo(id);
            if (!info.probed) continue;
            devices.push_back({static_cast<int>(id), info.name, info.outputChannels, info.inputChannels,
                               info.duplexChannels, info.isDefaultOutput, info.isDefaultInput, info.sampleRates, 0,
                               info.preferredSampleRate, info.nativeFormats});
        }
        return devices;
    }

    int DefaultOutputDevice() override {
        ScopedReporter reporter(this);
        std::lock_guard probing(probeMutex);
        if (audio_->getDeviceCount() == 0) return -1;
        return static_cast<int>(audio_->getDefaultOutputDevice());
    }

    int OpenStream(const StreamRequest& request, unsigned* bufferFrames, Render render, void* context) override {
        ScopedReporter reporter(this);
        render_ = render;
        context_ = context;
        RtAudio::StreamParameters output;
        output.deviceId = static_cast<unsigned>(request.deviceId);
        output.nChannels = request.channels;
        output.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.priority = request.priority;
        *bufferFrames = request.bufferFrames;
        std::lock_guard probing(probeMutex);
        try {
            audio_->openStream(&output, nullptr, RTAUDIO_SINT16, request.sampleRate, bufferFrames, &OnRender, this,
                              &options, &OnError);
        } catch (const RtAudioError& error) {
            return std::max(1, static_cast<int>(error.getType()));
        }
        return audio_->isStreamOpen() ? 0 : static_cast<int>(RtAudioError::SYSTEM_ERROR);
    }

    void StartStream() override {
        ScopedReporter reporter(this);
        if (audio_->isStreamOpen() && !audio_->isStreamRunning()) Guarded([&] { audio_->startStream(); });
    }
    void StopStream() override {
        ScopedReporter reporter(this);
        if (audio_->isStreamRunning()) Guarded([&] { audio_->stopStream(); });
    }
    bool IsStreamRunning() const override { return audio_->isStreamRunning(); }

    void Report(RtAudioError::Type type, const std::string& text) const {
        if (onError_) onError_(static_cast<int>(type), text);
    }

private:
    // Without an open stream RtAudio throws instead of calling OnError.
    template <typename F>
    void Guarded(F call) {
        try {
            call();
        } catch (const RtAudioError& error) {
            Report(error.getType(), error.getMessage());
        }
    }

    static int OnRender(void* outputBuffer, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
        auto* output = static_cast<RtAudioOutput*>(self);
        reportingOutput = output;  // the render thread belongs to this stream
        output->render_(outputBuffer, frames, output->context_);
        return 0;
    }

    static void OnError(RtAudioError::Type type, const std::string& text) {
        if (reportingOutput) reportingOutput->Report(type, text);
    }

    static std::unique_ptr<RtAudio> NewRtAudio() {
        std::lock_guard probing(probeMutex);
        return std::make_unique<RtAudio>();
    }

    const AudioOutputFactory::ErrorReport onError_;
    std::unique_ptr<RtAudio> audio_;
    Render render_ = nullptr;
    void* context_ = nullptr;
};

class RtAudioOutputFactory : public AudioOutputFactory {
public:
    bool Usable() override {
        RtAudioOutput probe(nullptr);
        const std::vector<AudioDevice> devices = probe.Devices();
        return std::any_of(devices.begin(), devices.end(), [](const AudioDevice& d) { return d.outputChannels > 0; });
    }
    std::unique_ptr<AudioOutput> Create(ErrorReport onError) override {
        return std::make_unique<RtAudioOutput>(std::move(onError));
    }
};

}  // namespace

AudioOutputFactory& SystemAudioOutputs() {
    // Never destroyed: the process's device watcher polls it from its own
    // thread until the very end, after static destructors have run.
    static auto* const factory = new RtAudioOutputFactory;
    return *factory;
}

}  // namespace vopa::platform
