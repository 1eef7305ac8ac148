#pragma once

// A session to the aiortc test host as the application makes one: a chain
// of transports under the session manager on the session pump. The cloud
// and the direct fixture build the chains; the Corran fixture runs the
// protocol client on them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"
#include "platform/testing/line_process.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"
#include "session/session_pump.h"
#include "transport/identity/connect_identity.h"
#include "transport/session_manager.h"
#include "transport/testing/recording_handlers.h"
#include "transport/transport_aggregator.h"

namespace vopa::e2e {

using namespace std::chrono_literals;

class SessionTest : public ::testing::Test {
protected:
    // The device's Connect identity, which every peer connection presents.
    struct Identity {
        Identity() { ok = GenerateConnectIdentity(&certificate, &key); }
        bool ok = false;
        std::string certificate;
        std::string key;
    };

    void SetUp() override { ASSERT_TRUE(identity_.ok) << "no Connect identity"; }
    void TearDown() override {
        EXPECT_TRUE(sessionPump().Stop([&] {
            manager_.reset();
            chain_.reset();
        }));
        // Statistics parses on the pool hold a log component until their
        // results are posted to the session's thread.
        platform::testing::WaitFor([&] { return logger_->ComponentCount() <= componentsBeforeSession_; }, 3s);
        if (host_) host_->Terminate();
        if (!HasFailure()) return;
        for (const auto& text : sink_->texts()) std::cerr << "log: " << text << "\n";
        for (const auto& line : hostLines_) std::cerr << "host: " << line << "\n";
    }

    // The session pump, the thread of the chain and of its peer connection.
    virtual SessionPump& sessionPump() = 0;
    MessagePump& pump() { return sessionPump().pump(); }
    // False when the pump did not run it.
    bool RunOnSessionPump(const std::function<void()>& task) { return pump().TryRunSync(task); }
    // The test host's command line with `options`, and whether a line it
    // reported says that it can be reached.
    virtual std::vector<std::string> HostCommand(const std::vector<std::string>& options) = 0;
    virtual bool HostReady(const std::string& line) = 0;
    // The chain to the host; on the session pump.
    virtual std::unique_ptr<TransportAggregator> MakeChain() = 0;

    // Starts the host and reads its lines until it can be reached.
    void StartHost(const std::vector<std::string>& options = {}) {
        host_ = std::make_unique<platform::testing::LineProcess>(HostCommand(options));
        ASSERT_TRUE(host_->started());
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::optional<std::string> line = host_->ReadLine(100ms);
            if (!line) continue;
            hostLines_.push_back(*line);
            if (HostReady(*line)) return;
        }
        FAIL() << "the test host did not come up";
    }
    // Connects `protocol` through a new chain; on the test's thread.
    void StartSession(ProtocolBase* protocol) {
        componentsBeforeSession_ = logger_->ComponentCount();
        ASSERT_TRUE(RunOnSessionPump([&] {
            chain_ = MakeChain();
            ASSERT_TRUE(chain_);
            manager_ = std::make_unique<SessionManager>(log_);
            manager_->Init(protocol, chain_.get(), &pump(), &events_);
            manager_->Connect();
        }));
    }

    platform::testing::ScopedEnvironment pythonPath_{"PYTHONPATH", VOPA_SOURCE_DIR "/testing/peers"};
    platform::testing::ScopedEnvironment noBytecode_{"PYTHONDONTWRITEBYTECODE", "1"};
    std::shared_ptr<Logger> logger_ = Logger::Create();
    std::shared_ptr<testing::CaptureSink> sink_ = std::make_shared<testing::CaptureSink>();
    std::shared_ptr<LogComponent> log_ = [this] {
        logger_->SetSinks({sink_});
        return logger_->GetComponent("rdsess");
    }();
    const Identity identity_;
    std::unique_ptr<platform::testing::LineProcess> host_;
    std::vector<std::string> hostLines_;
    transport::testing::RecordingSessionHandler events_;
    std::unique_ptr<TransportAggregator> chain_;
    std::unique_ptr<SessionManager> manager_;
    size_t componentsBeforeSession_ = 0;
};

}  // namespace vopa::e2e
