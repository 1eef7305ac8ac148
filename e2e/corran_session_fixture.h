#pragma once

// The Corran client as the session runs it: on the session pump, under the
// session manager, on the chain of the cloud or direct fixture, against the
// test host, whose command port tells what it received and sends what a
// test asks for.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/decoded_frames.h"
#include "media/audio/audio_stream.h"
#include "media/pooled_storage_factory.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/wait_for.h"
#include "platform/testing/xrtc_media.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "transport/session_manager.h"

namespace vopa::e2e {

template <typename ChainTest>
class CorranSessionTest : public ChainTest {
protected:
    using ChainTest::ChainTest;

    void TearDown() override {
        // The client goes on the pump, after the chain it was ready on.
        EXPECT_TRUE(this->RunOnSessionPump([&] {
            this->manager_.reset();
            this->chain_.reset();
            client_.reset();
        }));
        ChainTest::TearDown();
    }

    // Starts the host with its command port and the session with `configure`
    // applied to the client first, as the session sets it up.
    void StartCorran(std::vector<std::string> hostOptions,
                     const std::function<void(RTCProtocol&)>& configure = nullptr) {
        hostOptions.insert(hostOptions.end(), {"--command-port", "0"});
        ASSERT_NO_FATAL_FAILURE(this->StartHost(hostOptions));
        for (const std::string& line : this->hostLines_)
            if (line.rfind("command_port ", 0) == 0) commands_.emplace(static_cast<uint16_t>(std::stoi(line.substr(13))));
        ASSERT_TRUE(commands_ && commands_->connected()) << "the host's command port";
        ASSERT_TRUE(this->RunOnSessionPump([&] {
            client_ = std::make_unique<RTCProtocol>(this->log_);
            client_->SetPumpRunner(&this->pump());
            client_->SetBitmapStorageFactory(std::make_shared<PooledStorageFactory>());
            client_->callbacks = &callbacks_;
            if (configure) configure(*client_);
        }));
        sessionStarted_ = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(this->StartSession(client_.get()));
    }

    // Runs one command of the host's port; an answer that is not ok fails the test.
    nlohmann::json Host(nlohmann::json request) {
        const std::optional<nlohmann::json> answer = commands_->Run(request);
        EXPECT_TRUE(answer && answer->value("ok", false)) << request.dump() << " -> " << (answer ? answer->dump() : "");
        return answer ? *answer : nlohmann::json::object();
    }
    // The messages the host received with field path `has`, from the
    // `count`-th such on; waits for them.
    std::vector<nlohmann::json> HostReceived(const std::string& has, int count = 1, double timeout = 30) {
        const nlohmann::json answer = Host({{"cmd", "wait"}, {"has", has}, {"count", count}, {"timeout", timeout}});
        return answer.contains("messages") ? answer["messages"].get<std::vector<nlohmann::json>>()
                                           : std::vector<nlohmann::json>{};
    }
    void WaitForHostEvent(const std::string& prefix) {
        Host({{"cmd", "wait_event"}, {"prefix", prefix}, {"timeout", 30}});
    }
    // The host's bars through the client's frame signal.
    void ExpectColourBars() {
        const std::shared_ptr<DecodedFrames> decoded = DecodedFrames::Watch(client_->frameDecoded);
        ASSERT_TRUE(platform::testing::WaitFor([&] { return decoded->count() >= 30 && decoded->Last(); },
                                               std::chrono::seconds(40)))
            << "decoded pictures: " << decoded->count();
        const std::optional<I420Picture> picture = decoded->Last();
        ASSERT_EQ(picture->width, 320);
        ASSERT_EQ(picture->height, 240);
        EXPECT_GE(Psnr(*picture, ColourBars(320, 240)), 35.0);
    }
    // The host's tone, pulled at a sound card's pace, plays at 440 Hz.
    void ExpectTone() {
        const std::shared_ptr<RDClientAudioStreamPuller> audio = client_->GetAudioStreamPuller();
        ASSERT_TRUE(platform::testing::WaitFor([&] { return audio->active.Get(); }, std::chrono::seconds(20)))
            << "the host's audio track";
        const RDClientAudioStreamDescription format{1, 48000, 16, 2};
        std::vector<int16_t> played;
        auto next = std::chrono::steady_clock::now();
        for (int chunk = 0; chunk < 150; ++chunk) {
            std::vector<int16_t> buffer(480 * 2);
            audio->pull(format, 480, buffer.data());
            played.insert(played.end(), buffer.begin(), buffer.end());
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        const std::vector<int16_t> settled(played.end() - 48000 * 2, played.end());
        EXPECT_GT(platform::testing::RootMeanSquare(settled), 1000);
        for (int32_t channel : {0, 1})
            EXPECT_NEAR(platform::testing::ToneFrequency(settled, 2, channel, 48000), 440, 10);
    }
    // A display configuration the host sends now, and the client's answer
    // to it, the `count`-th: what the client sent before has arrived.
    void ProbeHost(int count) {
        Host({{"cmd", "displays"}, {"displays", {"800x600:1"}}});
        HostReceived("desktop_client.pointer_updates_request", 2 * count);
    }
    // Reads the client on the pump.
    template <typename F>
    auto Client(F read) {
        decltype(read(std::declval<RTCProtocol&>())) result{};
        EXPECT_TRUE(this->RunOnSessionPump([&] { result = read(*client_); }));
        return result;
    }

    std::unique_ptr<RTCProtocol> client_;
    // When the session manager was told to connect.
    std::chrono::steady_clock::time_point sessionStarted_;
    testing::RecordingRDCallbacks callbacks_;
    std::optional<platform::testing::JsonLineClient> commands_;
};

}  // namespace vopa::e2e
