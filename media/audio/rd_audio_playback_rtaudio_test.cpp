/*
 * Checks how the playback opens, starts, stops and reopens its output stream, first against a fake
 * sound system and finally through a private PulseAudio server. In the fixture tests the puller's
 * active flag drives the playback, which opens streams through FakeOutputs; the fake keeps each
 * render callback so that the test can call it as the device would. The clock and the runner are
 * manual and shared, so delayed work happens only when a test moves time or runs pending tasks.
 * The last test uses a real runner thread and judges a recording of the sink by its frequency and
 * peak.
 */
#include "media/audio/rd_audio_playback_rtaudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>

#include "base/testing/instance_capture.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "platform/testing/line_process.h"
#include "platform/testing/private_pulse_audio.h"
#include "platform/testing/run_program.h"
#include "platform/testing/sox_measure.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

// RtAudio's PulseAudio device probe leaves a few timer events of libpulse's
// main loop behind, once per probe.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace vopa {
namespace {

using platform::AudioDevice;
using platform::AudioOutput;
using platform::AudioOutputFactory;

// The sound system as the test sets it up. Streams render only when the
// test asks them to.
class FakeOutputs : public AudioOutputFactory {
public:
    // What one successful OpenStream was given. The render function and its context are kept
    // because FakeOutputs::Render needs both to call back into the playback.
    struct Opened {
        AudioOutput::StreamRequest request;
        AudioOutput::Render render;
        void* context;
    };

    class Output : public AudioOutput {
    public:
        Output(FakeOutputs& system, ErrorReport onError) : system_(system), onError_(std::move(onError)) {}
        // Clears `current` only while it still points here: if a newer output has opened in the
        // meantime, the pointer belongs to that one and must survive the end of the old one.
        ~Output() override {
            if (system_.current == this) system_.current = nullptr;
        }
        std::vector<AudioDevice> Devices() override { return system_.devices; }
        int DefaultOutputDevice() override { return system_.defaultDevice; }
        int OpenStream(const StreamRequest& request, unsigned* bufferFrames, Render render, void* context) override {
            // A failing open returns before anything is recorded, so `opened` counts successful
            // opens only.
            if (system_.openError != 0) return system_.openError;
            // The frame count goes in through a pointer and also stands in the request. Both must
            // agree on entry, and the fake leaves the count as it is.
            EXPECT_EQ(*bufferFrames, request.bufferFrames);
            system_.opened.push_back({request, render, context});
            system_.current = this;
            return 0;
        }
        // Starting only sets the flag and counts. Advance looks at the flag to decide whether to
        // render.
        void StartStream() override {
            running_ = true;
            ++system_.starts;
        }
        void StopStream() override {
            running_ = false;
            ++system_.stops;
        }
        bool IsStreamRunning() const override { return running_; }
        // Calls the handler that was passed to Create, on the caller's thread. The code and the
        // text return in the log line "RtAudioError: 3:the device went away".
        void ReportError() const { onError_(3, "the device went away"); }

    private:
        FakeOutputs& system_;
        const ErrorReport onError_;
        bool running_ = false;
    };

    bool Usable() override { return usable; }
    std::unique_ptr<AudioOutput> Create(ErrorReport onError) override {
        return std::make_unique<Output>(*this, std::move(onError));
    }

    // The device asks the stream for `frames` frames.
    void Render(unsigned frames) {
        // Room for eight 16-bit channels per frame, more than the six of the largest device below.
        // 240 frames make 1920 samples.
        std::vector<int16_t> buffer(frames * 8);
        // Uses the newest stream, so at least one open must have succeeded; back() on an empty
        // vector is undefined.
        opened.back().render(buffer.data(), frames, opened.back().context);
    }

    bool usable = true;
    // The two devices differ where the choice of format matters: the speakers run at 48000 Hz but
    // prefer 44100, while the headset reports 0 as its current rate and has six channels.
    std::vector<AudioDevice> devices{
        {0, "Speakers", 2, 0, 0, true, false, {44100, 48000}, 48000, 44100, 2},
        {1, "Headset", 6, 1, 1, false, true, {48000}, 0, 44100, 2},
    };
    // The default is kept here and also as a flag in each device, so a test that moves the default
    // has to change both.
    int defaultDevice = 0;
    // Any value but 0 makes each open fail with that code until a test sets it back.
    int openError = 0;
    // Never cleared, so a reopened stream shows as a larger size and back() is the latest one.
    std::vector<Opened> opened;
    // Not owned. Set by a successful open and null again once that output is destroyed.
    Output* current = nullptr;
    int starts = 0;
    int stops = 0;
};

class PlaybackTest : public ::testing::Test {
protected:
    // Stands in for the audio source: it notes how many frames were asked for and leaves the
    // samples alone.
    PlaybackTest() { puller->pull.connect([this](const auto&, uint32_t frames, void*) { pulls.push_back(frames); }); }

    std::unique_ptr<RDAudioPlaybackRtAudio> MakePlayback(std::string deviceName = {}) {
        // The playback shares the fixture's outputs, watcher and clock. It is a local of the test
        // and therefore goes before them.
        return std::make_unique<RDAudioPlaybackRtAudio>(Logger::Instance()->GetComponent("session"), &runner,
                                                        std::move(deviceName),
                                                        RDAudioPlaybackRtAudio::Dependencies{outputs, &watcher,
                                                                                             clock.AsClock()});
    }
    // Time passes; a running stream renders every 50 ms unless the device stalled.
    void Advance(uint64_t ms) {
        // Moves in steps of at most 50 ms, the last one shorter: 120 ms become 50, 50 and 20. In
        // each step the clock moves first, then the device renders, then due tasks run, so a task
        // that looks for recent pulls already sees the one from this step.
        for (uint64_t i = 0; i < ms; i += 50) {
            clock.AdvanceMilliseconds(std::min<uint64_t>(50, ms - i));
            if (!deviceStalled && outputs.current && outputs.current->IsStreamRunning()) outputs.Render(240);
            runner.RunPending();
        }
    }
    void SetActive(bool active) {
        // Running the pending tasks right after the change lets the playback react without time
        // passing.
        puller->active = active;
        runner.RunPending();
    }
    int Count(const std::string& text) const {
        // Compares whole messages, so a text that merely contains `text` is not counted.
        const auto texts = capture.texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), text));
    }

    testing::InstanceCapture capture;
    // The clock comes before the runners, and the outputs before the watcher, because the later
    // members are built from the earlier ones and destroyed ahead of them.
    testing::ManualClock clock;
    testing::ManualThreadRunner runner{clock};
    FakeOutputs outputs;
    // Never run: the tests poll the watcher themselves.
    testing::ManualThreadRunner watcherThread{clock};
    DefaultAudioOutputWatcher watcher{outputs, &watcherThread, clock.AsClock()};
    const std::shared_ptr<RDClientAudioStreamPuller> puller = std::make_shared<RDClientAudioStreamPuller>();
    std::vector<uint32_t> pulls;
    bool deviceStalled = false;
};

// The expected buffers are 5 ms long, rounded down: 48000 / 200 is 240 frames, and 44100 / 200 is
// 220.5 and gives 220. A part of the device's name is enough to select it, as "Head" shows.
TEST_F(PlaybackTest, OpensTheDeviceInItsOwnFormat) {
    struct Case {
        std::string deviceName;
        uint32_t maxChannels;
        AudioOutput::StreamRequest request;
    };
    const Case cases[] = {
        {"", 8, {0, 2, 48000, 240, 10}},           // the default device at its current rate
        {"Head", 8, {1, 6, 44100, 220, 10}},       // no current rate: the preferred one
        {"Headset", 2, {1, 2, 44100, 220, 10}},    // channels capped
    };
    for (const Case& c : cases) {
        // A new sound system for each case keeps the counts of opens and starts at one.
        FakeOutputs fresh;
        DefaultAudioOutputWatcher freshWatcher{fresh, &watcherThread, clock.AsClock()};
        RDAudioPlaybackRtAudio playback(Logger::Instance()->GetComponent("session"), &runner, c.deviceName,
                                        {fresh, &freshWatcher, clock.AsClock()});
        playback.maxChannels = c.maxChannels;
        // Already active before the check starts, so the stream must open within
        // StartCheckingThread; no task is run in between.
        puller->active = true;
        playback.StartCheckingThread(puller);
        // Stops the test here on a mismatch, since the next line reads the first element.
        ASSERT_EQ(fresh.opened.size(), 1u) << c.deviceName;
        const auto& request = fresh.opened[0].request;
        EXPECT_EQ(request.deviceId, c.request.deviceId);
        EXPECT_EQ(request.channels, c.request.channels);
        EXPECT_EQ(request.sampleRate, c.request.sampleRate);
        EXPECT_EQ(request.bufferFrames, c.request.bufferFrames);
        EXPECT_EQ(request.priority, 10);
        EXPECT_EQ(playback.description().kind, 1);
        EXPECT_EQ(playback.description().sampleRate, c.request.sampleRate);
        EXPECT_EQ(playback.description().bitsPerSample, 16u);
        EXPECT_EQ(playback.description().channels, c.request.channels);
        EXPECT_TRUE(playback.started());
        EXPECT_EQ(fresh.starts, 1);
        // The cases share the puller, so it is turned off again while this playback still exists.
        puller->active = false;
    }
}

TEST_F(PlaybackTest, EachRenderPullsFromTheSource) {
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    outputs.Render(240);
    outputs.Render(240);
    EXPECT_EQ(pulls, (std::vector<uint32_t>{240, 240}));
}

TEST_F(PlaybackTest, AnUnknownDeviceOpensNothing) {
    auto playback = MakePlayback("Loudspeaker 7");
    playback->StartCheckingThread(puller);
    SetActive(true);
    EXPECT_TRUE(outputs.opened.empty());
    EXPECT_FALSE(playback->started());
    EXPECT_EQ(Count("Could not get output device"), 1);
    Advance(3000);  // no watchdog runs
    EXPECT_TRUE(outputs.opened.empty());
}

// The two waits around the stop put the delay between 4950 and 5050 ms of continuous inactivity.
// Audio that returns after 4000 ms must cancel the pending stop.
TEST_F(PlaybackTest, StopsOnlyWhenTheAudioStaysOffForTheStopDelay) {
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    SetActive(false);
    Advance(4000);
    SetActive(true);
    // Far longer than the stop delay, so a stop left over from the first pause would show in the
    // count.
    Advance(10000);
    EXPECT_EQ(outputs.stops, 0);
    EXPECT_TRUE(playback->started());

    SetActive(false);
    Advance(4950);
    EXPECT_EQ(outputs.stops, 0);
    // Now 5050 ms after the audio went off.
    Advance(100);
    EXPECT_EQ(outputs.stops, 1);
    EXPECT_FALSE(playback->started());

    SetActive(true);  // from stopped it only starts the stream again
    EXPECT_EQ(outputs.opened.size(), 1u);
    EXPECT_TRUE(playback->started());
}

TEST_F(PlaybackTest, AStalledDeviceIsOpenedAfresh) {
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    Advance(2000);  // renders keep it alive
    EXPECT_EQ(outputs.opened.size(), 1u);
    // The stream still counts as running and only the renders cease, so the playback has to notice
    // the missing pulls themselves.
    deviceStalled = true;
    uint64_t stalledMs = 0;
    // Ends at the second open or after 3000 ms. The counter grows after each step, so it holds the
    // stalled time when the condition is tested.
    for (; outputs.opened.size() == 1 && stalledMs < 3000; stalledMs += 50) Advance(50);
    EXPECT_GE(stalledMs, 1000u);
    EXPECT_LE(stalledMs, 2000u);
    deviceStalled = false;
    // With renders back, the new stream must last: a third open would fail the check below.
    Advance(3000);
    EXPECT_EQ(outputs.opened.size(), 2u);
    EXPECT_EQ(Count("Did not get audio pull callback in sometime - threshold crossed. Trying to restart audio "
                    "stream."),
              1);
    EXPECT_TRUE(playback->started());
}

TEST_F(PlaybackTest, ErrorsInABurstRestartOnce) {
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    // No task runs between the two reports, so both are logged before the restart is due, and one
    // restart has to answer both.
    outputs.current->ReportError();
    outputs.current->ReportError();
    Advance(3100);
    EXPECT_EQ(Count("Trying to restart audio stream"), 1);
    EXPECT_EQ(Count("RtAudioError: 3:the device went away"), 2);
}

TEST_F(PlaybackTest, AFailedOpenRetriesEveryThreeSeconds) {
    outputs.openError = 8;
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    EXPECT_EQ(Count("Audio error when opening stream up: 8"), 1);
    // Just over the three seconds between attempts, leaving room for one retry and not two.
    Advance(3100);
    EXPECT_EQ(Count("Audio error when opening stream up: 8"), 2);
    // The following attempt falls due about 6000 ms after the first, within the next advance, and
    // is the first to be recorded in `opened`.
    outputs.openError = 0;
    Advance(3100);
    EXPECT_EQ(outputs.opened.size(), 1u);
    EXPECT_TRUE(playback->started());
}

TEST_F(PlaybackTest, ADeviceChangeReopensAStartedStream) {
    auto playback = MakePlayback();
    playback->StartCheckingThread(puller);
    SetActive(true);
    // Polled by hand, as the watcher's own thread is never run. The advance that follows gives the
    // playback time to handle the news on its runner.
    watcher.Poll();  // the first poll always tells
    Advance(300);
    EXPECT_EQ(Count("Devices changed"), 1);
    EXPECT_EQ(outputs.opened.size(), 2u);

    watcher.Poll();  // nothing changed
    // The flags and the default number change together, between two polls, so the watcher sees one
    // consistent change.
    outputs.devices[0].isDefaultOutput = false;
    outputs.devices[1].isDefaultOutput = true;
    outputs.defaultDevice = 1;
    watcher.Poll();
    Advance(300);
    EXPECT_EQ(Count("Devices changed"), 2);
    ASSERT_EQ(outputs.opened.size(), 3u);
    // The playback was made without a device name, so it follows the default to the headset.
    EXPECT_EQ(outputs.opened.back().request.deviceId, 1);
}

// Each StartCheckingThread call checks the sound system anew and gives up, hence two messages for
// two calls. Being active makes no difference.
TEST_F(PlaybackTest, WithoutAUsableSoundSystemNothingPlays) {
    FakeOutputs broken;
    broken.usable = false;
    RDAudioPlaybackRtAudio playback(Logger::Instance()->GetComponent("session"), &runner, "",
                                    {broken, &watcher, clock.AsClock()});
    puller->active = true;
    playback.StartCheckingThread(puller);
    playback.StartCheckingThread(puller);
    EXPECT_EQ(Count("Not safe to use RT Audio - aborting"), 2);
    EXPECT_TRUE(broken.opened.empty());
}

TEST(PlaybackThroughPulseAudio, PlaysPulledAudioOnTheDefaultSink) {
    platform::testing::PrivatePulseAudio pulse;
    ASSERT_TRUE(pulse.ready()) << "pulseaudio (Debian pulseaudio) did not start";
    platform::testing::ScopedTempDir folder;
    const std::string recording = folder.Child("monitor.raw");
    // `exec` replaces the shell with parec, so terminating the process ends the recorder itself
    // and not just a shell around it.
    platform::testing::LineProcess recorder(
        {"/bin/sh", "-c",
         std::string("exec parec -d ") + platform::testing::PrivatePulseAudio::kSink +
             ".monitor --format=s16le --rate=48000 --channels=2 --raw > '" + recording + "'"});
    ASSERT_TRUE(recorder.started());

    // A 440 Hz tone at a quarter of full scale, on both channels.
    const auto puller = std::make_shared<RDClientAudioStreamPuller>();
    // Atomic because the pull handler advances it while the test's thread waits on it. It runs on
    // across reopened streams, so the tone continues where it stopped.
    std::atomic<uint64_t> frame{0};
    puller->pull.connect([&](const RDClientAudioStreamDescription& format, uint32_t frames, void* buffer) {
        auto* out = static_cast<int16_t*>(buffer);
        for (uint32_t i = 0; i < frames; ++i, ++frame) {
            // 8192 of 32768 is the quarter of full scale. At 48000 Hz one period is about 109
            // frames, so frame 27 lies close to the first peak.
            const auto sample = static_cast<int16_t>(8192 * std::sin(2 * M_PI * 440 * frame / format.sampleRate));
            for (uint32_t c = 0; c < format.channels; ++c) *out++ = sample;
        }
    });
    const auto runner = ThreadRunnerStdThread::Create("playback");
    std::unique_ptr<RDAudioPlaybackRtAudio> playback;
    // The playback is created, started and later destroyed on the same runner, which is also the
    // one it is given for its work.
    runner->RunSync([&] {
        playback = std::make_unique<RDAudioPlaybackRtAudio>(Logger::Instance()->GetComponent("session"),
                                                            runner.get(), "");
        puller->active = true;
        playback->StartCheckingThread(puller);
    });
    // PulseAudio's null sink stalls a fresh stream after about 150 ms until
    // the playback's pull watchdog reopens it (a second or two, more on a
    // loaded machine); the first poll of the device watcher reopens it once
    // more. Two seconds of audio therefore take four to six seconds.
    EXPECT_TRUE(platform::testing::WaitFor([&] { return frame.load() > 48000 * 2; }, std::chrono::seconds(30)));
    // Must come before the test ends: the pull handler refers to `frame` and would otherwise
    // outlive it.
    runner->RunSync([&] { playback.reset(); });
    recorder.Terminate();

    const auto measured = platform::testing::MeasureWithSox(recording);
    ASSERT_TRUE(measured) << "sox (Debian sox) could not measure the recording";
    // Pauses from reopening leave the peak as it is, so the maximum can be checked closely, while
    // the frequency gets a margin of 10 Hz.
    EXPECT_NEAR(measured->frequency, 440, 10);
    EXPECT_NEAR(measured->maximum, 0.25, 0.01);
}

}  // namespace
}  // namespace vopa
