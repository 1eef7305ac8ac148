#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "base/signals/signal_connections.h"
#include "base/task/repeating_timer.h"
#include "base/task/thread_runner_std_thread.h"
#include "base/task/timed_task_queue.h"
#include "base/task/tracked_runner.h"
#include "base/time/time_val.h"
#include "media/audio/audio_stream.h"
#include "platform/audio/audio_output.h"

namespace vopa {

class LogComponent;

// Decides once per process whether local playback can work at all.
bool CheckRtAudioUsable(platform::AudioOutputFactory& outputs);

// Polls the sound system's device list every 2 s on a thread of its own and
// tells when it changed; the first poll always tells.
class DefaultAudioOutputWatcher {
public:
    // The process's watcher on the system's sound system, made on first use.
    static DefaultAudioOutputWatcher& Get();

    DefaultAudioOutputWatcher(platform::AudioOutputFactory& outputs, ThreadRunner* runner,
                              TimedTaskQueue::Clock monotonicClock = &TimeVal::Now);

    // Starts polling unless it runs already; from any thread.
    void Start();
    void Poll();
    static bool SameDevices(const std::vector<platform::AudioDevice>& a, const std::vector<platform::AudioDevice>& b);

    signals::signal<void(const std::vector<platform::AudioDevice>&)> devicesChanged;

private:
    platform::AudioOutputFactory& outputs_;
    std::mutex mutex_;
    std::vector<platform::AudioDevice> devices_;
    bool hasDevices_ = false;
    RepeatingTimer timer_;
    TrackedRunner runner_;
};

// Plays a session's remote audio on a local output device. The stream runs
// while the remote side sends audio and stops `stopDelay` after it stopped;
// a device that stops asking for samples, a stream error and a change of
// the device list each restart it. Every step but the device's own
// callbacks runs on the owner's runner.
class RDAudioPlaybackRtAudio {
public:
    struct Dependencies {
        platform::AudioOutputFactory& outputs;
        // Null: the process's watcher of the system's devices.
        DefaultAudioOutputWatcher* watcher = nullptr;
        TimedTaskQueue::Clock clock = &TimeVal::Now;
    };

    // An empty `deviceName` follows the default output device.
    RDAudioPlaybackRtAudio(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                           std::string deviceName);
    RDAudioPlaybackRtAudio(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                           std::string deviceName, Dependencies dependencies);
    virtual ~RDAudioPlaybackRtAudio();

    // Plays what `puller`'s source provides whenever it says audio flows.
    void StartCheckingThread(std::shared_ptr<RDClientAudioStreamPuller> puller);
    void StartPlayback();
    void StopPlayback();

    bool started() const { return started_; }
    const RDClientAudioStreamDescription& description() const { return description_; }

    TimeVal stopDelay{5, 0};
    uint32_t maxChannels = 8;

private:
    static void OnAudioCallback(void* buffer, unsigned frames, void* self);
    int FindOutputDevice();
    void OnStreamActiveChanged();
    void CheckPullCallback();
    void OnRtAudioError(int type, const std::string& text);
    void OnStreamError();
    void WatchDefaultOutput();
    void OnDevicesChanged();
    void ReleaseOutput();
    int64_t NowMs() const { return clock_().WholeMilliseconds(); }

    const std::shared_ptr<LogComponent> log_;
    platform::AudioOutputFactory& outputs_;
    DefaultAudioOutputWatcher* watcher_;
    const TimedTaskQueue::Clock clock_;
    std::unique_ptr<platform::AudioOutput> output_;
    std::shared_ptr<RDClientAudioStreamPuller> puller_;
    std::atomic<int64_t> lastPullMs_{0};
    bool started_ = false;
    const std::string deviceName_;
    RDClientAudioStreamDescription description_{0, 0, 0, 0};
    TrackedRunner delayedStop_;
    bool stopPending_ = false;
    RepeatingTimer watchdog_;
    SignalConnections activeConnections_;
    SignalConnections errorConnections_;
    signals::signal<void()> streamError_;
};

}  // namespace vopa
