#pragma once

// The Corran client as the session runs it: on the session pump, under the
// session manager, on the chain of the cloud or direct fixture, against the
// test host, whose command port tells what it received and sends what a
// test asks for.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/decoded_frames.h"
#include "media/pooled_storage_factory.h"
#include "platform/testing/json_line_client.h"
#include "platform/testing/wait_for.h"
#include "protocol/corran/rtc_protocol.h"
#include "protocol/testing/recording_rd_callbacks.h"
#include "transport/session_manager.h"

namespace vopa::e2e {

template <typename ChainTest>
class CorranSessionTest : public ChainTest {
protected:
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
        hostOptions.insert(hostOptions.end(), {"--command-port", "0", "--no-compression"});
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
            this->chain_ = this->MakeChain();
            ASSERT_TRUE(this->chain_);
            this->manager_ = std::make_unique<SessionManager>(this->log_);
            this->manager_->Init(client_.get(), this->chain_.get(), &this->pump(), &this->events_);
            this->manager_->Connect();
        }));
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
    testing::RecordingRDCallbacks callbacks_;
    std::optional<platform::testing::JsonLineClient> commands_;
};

}  // namespace vopa::e2e
