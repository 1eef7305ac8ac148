/*
 * Drives the factory's software path from two real threads: in each round a decoder thread feeds
 * frames in while the test's thread runs the deliveries, then the factory is destroyed and the
 * runner is run once more. The atomics carry the state shared between the two threads and the
 * listener.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/logging/log_component.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/preference_keys.h"
#include "contacts/preferences.h"
#include "media/testing/allocated_buffer.h"
#include "session/controller/bitmap_renderer_factory.h"

namespace vopa {
namespace {

constexpr int kRounds = 50;
constexpr int kFramesPerRound = 40;

// A decoding thread converts frames while the GUI thread takes deliveries;
// the factory goes as soon as the last frame is on its way. Whatever is
// still queued then never reaches a listener.
TEST(BitmapRendererFactoryStressTest, FramesQueuedWhenTheFactoryGoesAreDropped) {
    testing::TempSettingsFolders folders;
    Preferences preferences;
    preferences.SetDword(preference_keys::kShouldUseSoftwareRenderer, 1);
    const auto log = Logger::Create()->GetComponent("rdc");
    testing::ManualClock clock;
    testing::ManualThreadRunner gui(clock);
    const BitmapBuffer decoded = testing::AllocatedBuffer(PixelFormat::kI420, {32, 16});

    for (int round = 0; round < kRounds; ++round) {
        auto factory = std::make_unique<BitmapRendererFactory>(log, &gui, preferences);
        std::atomic<int> delivered = 0;
        std::atomic<bool> gone = false;
        factory->FrameReady.connect([&](const BitmapBuffer&, const BitmapBuffer& renderable) {
            // `gone` is set only after the factory is destroyed, so seeing it true here would mean
            // that a queued delivery outlived its factory.
            EXPECT_FALSE(gone.load());
            EXPECT_EQ(renderable.storage()->GetPixelFormat(), PixelFormat::k32BitRGBA);
            ++delivered;
        });
        std::atomic<bool> decoding = true;
        std::thread decoder([&] {
            for (int frame = 0; frame < kFramesPerRound; ++frame) factory->OnFrame(decoded);
            decoding = false;
        });
        while (decoding.load()) gui.RunPending();
        // The decoder calls through `factory`, so it has to finish before the pointer is reset.
        decoder.join();
        factory.reset();
        gone = true;
        gui.RunPending();
        // Only an upper bound: how many of the 40 frames get through depends on thread timing.
        EXPECT_LE(delivered.load(), kFramesPerRound);
    }
}

}  // namespace
}  // namespace vopa
