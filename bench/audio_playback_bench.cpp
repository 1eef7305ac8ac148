// How long local playback takes from "remote audio flows" to the first
// samples the sound system asks for: a private PulseAudio server with a
// null sink, reached through RtAudio as the client plays.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/logging/logger.h"
#include "base/task/thread_runner_std_thread.h"
#include "media/audio/rd_audio_playback_rtaudio.h"
#include "platform/testing/private_pulse_audio.h"

namespace {

// Each iteration builds a new puller and playback, so each one measures a first start. The server
// and the runner thread are shared by the iterations.
void FirstCallback(benchmark::State& state) {
    vopa::platform::testing::PrivatePulseAudio pulse;
    if (!pulse.ready()) {
        state.SkipWithError("pulseaudio did not start");
        return;
    }
    const auto runner = vopa::ThreadRunnerStdThread::Create("playback");
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable pulled;
        bool first = false;
        const auto puller = std::make_shared<vopa::RDClientAudioStreamPuller>();
        // The handler captures this iteration's locals by reference, so the playback that may call
        // it must be gone before they are.
        puller->pull.connect([&](const vopa::RDClientAudioStreamDescription&, uint32_t, void*) {
            std::lock_guard lock(mutex);
            first = true;
            pulled.notify_one();
        });
        std::unique_ptr<vopa::RDAudioPlaybackRtAudio> playback;
        runner->RunSync([&] {
            playback = std::make_unique<vopa::RDAudioPlaybackRtAudio>(
                vopa::Logger::Instance()->GetComponent("bench"), runner.get(), "");
            playback->StartCheckingThread(puller);
        });
        const auto start = std::chrono::steady_clock::now();
        // The clock starts just before this flag is set, which leaves the construction above out
        // of the measured time.
        puller->active = true;
        {
            std::unique_lock lock(mutex);
            // The predicate covers a callback that arrives before the wait begins, when its
            // notification would find no waiter.
            if (!pulled.wait_for(lock, std::chrono::seconds(10), [&] { return first; })) {
                state.SkipWithError("no callback within 10 s");
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Destroyed on the runner's thread, where it was made, and after the time has been taken.
        runner->RunSync([&] { playback.reset(); });
    }
}
BENCHMARK(FirstCallback)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
