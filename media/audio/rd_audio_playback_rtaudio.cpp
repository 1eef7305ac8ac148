/*
 * Opens an output stream on the chosen or default device and fills it by emitting the puller's
 * `pull` from the device callback. Control runs on the owner's runner: changes of `active`, stream
 * errors, device list changes and the watchdog all arrive there and end in StartPlayback or
 * StopPlayback. The device callback runs outside that runner and reads `puller_` and
 * `description_` without a lock, so both are set before the stream starts, and the stream is
 * stopped before the puller is replaced. A separate watcher compares device lists from poll to
 * poll and signals differences.
 */
#include "media/audio/rd_audio_playback_rtaudio.h"

#include <algorithm>
#include <map>

#include "base/logging/log.h"

namespace vopa {
namespace {

constexpr TimeVal kWatchdogInterval{1, 0};
// Checked once a second, so a silent device is noticed between about one and two seconds after its
// last pull.
constexpr int64_t kPullSilenceMs = 1000;
constexpr TimeVal kStreamErrorDebounce{3, 0};
constexpr TimeVal kDevicesChangedDebounce{0, 250000};
constexpr TimeVal kDevicePollInterval{2, 0};
constexpr int kStreamPriority = 10;
constexpr int kHelperThreadPriority = 1;

const std::shared_ptr<LogComponent>& ProcessLog() {
    static const std::shared_ptr<LogComponent> log = Logger::Instance()->GetComponent("audio_rtaudio");
    return log;
}

// Whether each sound system was found usable; checked once per process.
bool UsableOnce(platform::AudioOutputFactory& outputs) {
    // Held during the check as well, so a second caller waits for the first result instead of
    // checking again. Results are kept by factory address, so each sound system gets its own
    // answer.
    static std::mutex mutex;
    static std::map<platform::AudioOutputFactory*, bool> checked;
    std::lock_guard lock(mutex);
    const auto found = checked.find(&outputs);
    if (found != checked.end()) return found->second;
    bool usable = false;
    // Away from the caller's thread, which may be a GUI thread.
    const auto thread =
        ThreadRunnerStdThread::Create("com.quorix.rtaudio.playback.checkingthread", kHelperThreadPriority);
    // RunSync returns after the task has run, so the captured local is still alive and `usable` is
    // set before it is stored.
    thread->RunSync([&] { usable = CheckRtAudioUsable(outputs); });
    thread->Stop();
    checked.emplace(&outputs, usable);
    return usable;
}

}  // namespace

bool CheckRtAudioUsable(platform::AudioOutputFactory& outputs) {
    if (outputs.Usable()) return true;
    VOPA_LOG_ERROR(ProcessLog(), "Not safe to use RtAudio: {0:x}", 0);
    return false;
}

DefaultAudioOutputWatcher& DefaultAudioOutputWatcher::Get() {
    // The thread comes first because the watcher's constructor already runs a task on it. Neither
    // object is ever destroyed, so playbacks can use the watcher until the process ends.
    static ThreadRunnerStdThread* const thread =
        ThreadRunnerStdThread::Create("com.quorix.rtaudio.defaultout", kHelperThreadPriority).release();
    static DefaultAudioOutputWatcher* const watcher =
        new DefaultAudioOutputWatcher(platform::SystemAudioOutputs(), thread);
    return *watcher;
}

DefaultAudioOutputWatcher::DefaultAudioOutputWatcher(platform::AudioOutputFactory& outputs, ThreadRunner* runner,
                                                     TimedTaskQueue::Clock monotonicClock)
    : outputs_(outputs), timer_(std::move(monotonicClock)), runner_(runner) {
    // The timer is set up on the runner it will fire on, and the constructor waits for that, so a
    // later Start finds it ready.
    runner->RunSync([this, runner] { timer_.Init(runner, kDevicePollInterval, [this] { Poll(); }); });
}

void DefaultAudioOutputWatcher::Start() {
    runner_.RunAsync([this] { timer_.Start(); });
}

void DefaultAudioOutputWatcher::Poll() {
    const std::vector<platform::AudioDevice> devices = outputs_.Create(nullptr)->Devices();
    std::vector<platform::AudioDevice> copy;
    {
        std::lock_guard lock(mutex_);
        // Without `hasDevices_`, a first poll that finds no devices would equal the empty initial
        // list and signal nothing.
        if (hasDevices_ && SameDevices(devices_, devices)) return;
        devices_ = devices;
        hasDevices_ = true;
        copy = devices_;
    }
    // Emitted from a copy after the lock is released, so slots run without holding `mutex_`.
    devicesChanged(copy);
}

bool DefaultAudioOutputWatcher::SameDevices(const std::vector<platform::AudioDevice>& a,
                                            const std::vector<platform::AudioDevice>& b) {
    return a == b;
}

RDAudioPlaybackRtAudio::RDAudioPlaybackRtAudio(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                                               std::string deviceName)
    : RDAudioPlaybackRtAudio(parentLog, runner, std::move(deviceName), {platform::SystemAudioOutputs()}) {}

RDAudioPlaybackRtAudio::RDAudioPlaybackRtAudio(const std::shared_ptr<LogComponent>& parentLog, ThreadRunner* runner,
                                               std::string deviceName, Dependencies dependencies)
    : log_(parentLog->CreateChild("audio_rtaudio")),
      outputs_(dependencies.outputs),
      watcher_(dependencies.watcher),
      clock_(dependencies.clock),
      deviceName_(std::move(deviceName)),
      delayedStop_(runner),
      watchdog_(dependencies.clock),
      activeConnections_("rtap", runner),
      errorConnections_("rtau", runner) {
    // An error may be reported on a thread of the sound system; going through this signal moves
    // the handling to the runner and joins a burst of errors into one call.
    errorConnections_.ConnectAsyncDebounced(streamError_, [this] { OnStreamError(); }, kStreamErrorDebounce);
    watchdog_.Init(runner, kWatchdogInterval, [this] { CheckPullCallback(); });
}

RDAudioPlaybackRtAudio::~RDAudioPlaybackRtAudio() {
    StopPlayback();
    // No callback of the puller, the watcher or the error path may come in
    // once destruction has begun.
    errorConnections_.DisconnectAll(true);
    activeConnections_.DisconnectAll(true);
    delayedStop_.Reset();
    watchdog_.Stop();
    output_.reset();
    puller_.reset();
}

void RDAudioPlaybackRtAudio::StartCheckingThread(std::shared_ptr<RDClientAudioStreamPuller> puller) {
    if (!UsableOnce(outputs_)) {
        VOPA_LOG_ERROR(log_, "Not safe to use RT Audio - aborting");
        return;
    }
    // The old stream must stop before `puller_` changes, because the device callback reads that
    // pointer without a lock.
    StopPlayback();
    ReleaseOutput();
    activeConnections_.DisconnectAll(false);
    puller_ = std::move(puller);
    if (!puller_) return;
    // Connected before the value is read below, so a change between the two steps is not lost.
    activeConnections_.ConnectAsync(puller_->active.changed, [this](bool) { OnStreamActiveChanged(); });
    if (deviceName_.empty()) WatchDefaultOutput();
    // Audio may be flowing already, in which case no change would come to start the stream.
    if (puller_->active.Get()) StartPlayback();
}

void RDAudioPlaybackRtAudio::StartPlayback() {
    // `output_` is set only after OpenStream succeeded, so a non-null one has an open stream.
    // After a plain StopPlayback it is reused, and the device lookup is skipped.
    if (!output_) {
        const int deviceId = FindOutputDevice();
        if (deviceId < 0) {
            VOPA_LOG_ERROR(log_, "Could not get output device");
            return;
        }
        auto output = outputs_.Create([this](int type, const std::string& text) { OnRtAudioError(type, text); });
        const std::vector<platform::AudioDevice> devices = output->Devices();
        const auto device = std::find_if(devices.begin(), devices.end(),
                                         [deviceId](const platform::AudioDevice& d) { return d.id == deviceId; });
        if (device == devices.end()) {
            VOPA_LOG_ERROR(log_, "Could not get output device");
            return;
        }
        const uint32_t rate = device->currentSampleRate ? device->currentSampleRate : device->preferredSampleRate;
        // Set before the stream starts, since the callback passes it with each pull. A stereo
        // device gets 2 channels, one with more than `maxChannels` is cut to that number.
        description_ = {1, rate, 16, std::min(maxChannels, device->outputChannels)};
        // 48000 Hz gives 240 frames, 44100 Hz gives 220 after rounding down. OpenStream also gets
        // the address, so the log line shows the value it left there.
        unsigned bufferFrames = rate / 200;  // 5 ms
        const int error = output->OpenStream({deviceId, description_.channels, rate, bufferFrames, kStreamPriority},
                                             &bufferFrames, &OnAudioCallback, this);
        if (error != 0) {
            VOPA_LOG_ERROR(log_, "Audio error when opening stream up: {}", error);
            // Leads to another StartPlayback after the debounce; `output_` is still null then, so
            // the device is looked up and opened anew.
            streamError_();
            return;
        }
        VOPA_LOG_INFO(log_, "Started playback: {} id:{} {}hz, {} channels, frames:{}", device->name, deviceId, rate,
                      description_.channels, bufferFrames);
        output_ = std::move(output);
    }
    if (!started_) {
        started_ = true;
        output_->StartStream();
    }
    // Starts the silence count afresh. After a long pause the old time would make the first
    // watchdog check take the stream for dead.
    lastPullMs_.exchange(NowMs());
    watchdog_.Start(kWatchdogInterval);
}

// Stops the stream but keeps it open in `output_`, so a later StartPlayback can resume it;
// ReleaseOutput is what forces a new device lookup. Calling it when nothing runs does no harm.
void RDAudioPlaybackRtAudio::StopPlayback() {
    if (output_ && output_->IsStreamRunning()) {
        VOPA_LOG_DEBUG(log_, "Stopping stream");
        output_->StopStream();
    }
    started_ = false;
    watchdog_.Stop();
}

int RDAudioPlaybackRtAudio::FindOutputDevice() {
    const auto probe = outputs_.Create(nullptr);
    if (deviceName_.empty()) return probe->DefaultOutputDevice();
    for (const platform::AudioDevice& device : probe->Devices()) {
        // The name matches as a case-sensitive part: "USB" finds "USB Headset". The first match
        // with output channels wins, so an input device of the same name is passed over.
        if (device.name.find(deviceName_) != std::string::npos && device.outputChannels > 0) return device.id;
    }
    return -1;
}

void RDAudioPlaybackRtAudio::OnAudioCallback(void* buffer, unsigned frames, void* self) {
    auto* playback = static_cast<RDAudioPlaybackRtAudio*>(self);
    if (!playback->puller_) return;
    // Noted before the pull and whatever it delivers: the watchdog asks whether the device still
    // calls, not whether there is sound.
    playback->lastPullMs_.exchange(playback->NowMs());
    playback->puller_->pull(playback->description_, frames, buffer);
}

void RDAudioPlaybackRtAudio::OnStreamActiveChanged() {
    if (!puller_) return;
    // The handler runs later than the change it was queued for, so it goes by the current value.
    if (puller_->active.Get()) {
        stopPending_ = false;
        delayedStop_.Reset();
        StartPlayback();
        return;
    }
    // Repeated inactive reports keep the first deadline. With the 5 s default, audio that stops at
    // 0 s and returns at 3 s cancels the stop, and the stream runs on without a gap.
    if (stopPending_) return;
    stopPending_ = true;
    delayedStop_.RunAsync(
        [this] {
            stopPending_ = false;
            StopPlayback();
        },
        stopDelay);
}

void RDAudioPlaybackRtAudio::CheckPullCallback() {
    if (!started_) return;
    // With the last pull at 10200 ms, a check at 11000 sees 800 ms and waits; the one at 12000
    // sees 1800 and restarts.
    if (NowMs() - lastPullMs_.load() < kPullSilenceMs) return;
    VOPA_LOG_ERROR(log_,
                   "Did not get audio pull callback in sometime - threshold crossed. Trying to restart audio stream.");
    StopPlayback();
    // Dropping the output makes StartPlayback look up the device and open a new stream instead of
    // resuming the stuck one.
    ReleaseOutput();
    StartPlayback();
}

void RDAudioPlaybackRtAudio::OnRtAudioError(int type, const std::string& text) {
    VOPA_LOG_ERROR(log_, "RtAudioError: {}:{}", type, text);
    streamError_();
}

void RDAudioPlaybackRtAudio::OnStreamError() {
    VOPA_LOG_INFO(log_, "Trying to restart audio stream");
    StartPlayback();
}

void RDAudioPlaybackRtAudio::WatchDefaultOutput() {
    DefaultAudioOutputWatcher& watcher = watcher_ ? *watcher_ : DefaultAudioOutputWatcher::Get();
    errorConnections_.ConnectAsyncDebounced(
        watcher.devicesChanged, [this](const std::vector<platform::AudioDevice>&) { OnDevicesChanged(); },
        kDevicesChangedDebounce);
    // Started after connecting, so the watcher's first report is not missed.
    watcher.Start();
}

void RDAudioPlaybackRtAudio::OnDevicesChanged() {
    VOPA_LOG_INFO(log_, "Devices changed");
    // Saved first because StopPlayback clears it. A stopped playback stays stopped, but its output
    // is released, so the next start looks up the device again.
    const bool wasStarted = started_;
    StopPlayback();
    ReleaseOutput();
    if (wasStarted) StartPlayback();
}

void RDAudioPlaybackRtAudio::ReleaseOutput() { output_.reset(); }

}  // namespace vopa
