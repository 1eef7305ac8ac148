#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vopa::platform {

// One output or input device as the sound system reports it.
struct AudioDevice {
    int id = -1;
    std::string name;
    unsigned outputChannels = 0;
    unsigned inputChannels = 0;
    unsigned duplexChannels = 0;
    bool isDefaultOutput = false;
    bool isDefaultInput = false;
    std::vector<unsigned> sampleRates;
    unsigned currentSampleRate = 0;  // 0 when the sound system does not tell
    unsigned preferredSampleRate = 0;
    unsigned long nativeFormats = 0;

    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

// One connection to the sound system with at most one output stream of
// interleaved signed 16-bit samples. Destroying it closes the stream.
class AudioOutput {
public:
    // Fills `frames` frames of `buffer`; runs on the sound system's thread.
    using Render = void (*)(void* buffer, unsigned frames, void* context);

    struct StreamRequest {
        int deviceId = -1;
        unsigned channels = 0;
        unsigned sampleRate = 0;
        unsigned bufferFrames = 0;  // a wish; the sound system may choose otherwise
        int priority = 0;
    };

    virtual ~AudioOutput() = default;

    virtual std::vector<AudioDevice> Devices() = 0;
    // -1 when there is none.
    virtual int DefaultOutputDevice() = 0;
    // 0, or the sound system's error code. `bufferFrames` gets the frames
    // each render is asked for.
    virtual int OpenStream(const StreamRequest& request, unsigned* bufferFrames, Render render, void* context) = 0;
    virtual void StartStream() = 0;
    virtual void StopStream() = 0;
    virtual bool IsStreamRunning() const = 0;
};

// Makes connections to the sound system.
class AudioOutputFactory {
public:
    // Errors of an open stream, reported from any thread: the sound
    // system's error type and its text.
    using ErrorReport = std::function<void(int type, const std::string& text)>;

    virtual ~AudioOutputFactory() = default;

    // Whether this system can play at all: it has an output device.
    virtual bool Usable() = 0;
    // `onError` may be empty.
    virtual std::unique_ptr<AudioOutput> Create(ErrorReport onError) = 0;
};

// The sound system's own factory, over RtAudio (PulseAudio, else ALSA).
AudioOutputFactory& SystemAudioOutputs();

}  // namespace vopa::platform
