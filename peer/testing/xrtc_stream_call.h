#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/make_ref_counted.h"
#include "base/logging/logger.h"
#include "base/testing/manual_clock.h"
#include "base/testing/manual_thread_runner.h"
#include "peer/bridge_xrtc_data_channel_to_stream.h"
#include "platform/testing/xrtc_peer.h"

namespace vopa::testing {

// A data-channel stream on the offering side of a call between two engine
// instances, the answering side's channel as an end the caller drives. The
// stream's runner is the thread that made the call; Serve runs its work.
class XrtcStreamCall : public sigslot::has_slots<> {
public:
    XrtcStreamCall() {
        XRTC_Logging_SetLogToDebugSeverity(XRTC_LOG_NONE);
        platform::testing::XrtcHandle<XRTC_DataChannelOpaque> channel = caller_.CreateDataChannel("rtc");
        error_ = platform::testing::ConnectXrtcPeers(caller_, callee_, events_);
        if (!error_.empty()) return;
        remote_ = std::make_unique<platform::testing::XrtcChannelEnd>(callee_.WaitForRemoteChannel(), events_);
        if (!remote_->WaitForState(XRTC_DATA_CHANNEL_OPEN)) {
            error_ = "the answering side's channel did not open";
            return;
        }
        stream_ = rtc::make_ref_counted<Bridge_XRTCDataChannelToStream>(Logger::Instance()->GetComponent("pc2"),
                                                                       &runner_, xrtc::DataChannel(channel.get(), true));
        stream_->SignalEvent.connect(this, &XrtcStreamCall::OnEvent);
        if (!Serve([&] { return stream_->GetState() == rtc::SS_OPEN; })) error_ = "the stream did not open";
    }
    ~XrtcStreamCall() override {
        stream_ = nullptr;
        remote_.reset();
    }

    // Empty once the stream is open.
    const std::string& error() const { return error_; }
    Bridge_XRTCDataChannelToStream& stream() { return *stream_; }
    platform::testing::XrtcChannelEnd& remote() { return *remote_; }
    ThreadRunner& runner() { return runner_; }

    // The stream events seen since the last ClearEvents, and the last close's error.
    int events() const { return seenEvents_; }
    int closeError() const { return closeError_; }
    void ClearEvents() { seenEvents_ = 0; }

    // Runs the stream's posted work until `condition` holds, for at most `limit`.
    bool Serve(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            runner_.RunPending();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }

private:
    void OnEvent(rtc::StreamInterface*, int events, int error) {
        seenEvents_ |= events;
        if (events & rtc::SE_CLOSE) closeError_ = error;
    }

    ManualClock clock_;
    ManualThreadRunner runner_{clock_};
    platform::testing::XrtcEvents events_;
    platform::testing::XrtcHandle<XRTC_PeerConnectionFactoryOpaque> callerFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    platform::testing::XrtcHandle<XRTC_PeerConnectionFactoryOpaque> calleeFactory_{
        XRTC_PeerConnectionFactory_Create(nullptr, nullptr, nullptr, nullptr, nullptr)};
    platform::testing::XrtcPeer caller_{callerFactory_.get(), events_};
    platform::testing::XrtcPeer callee_{calleeFactory_.get(), events_};
    std::unique_ptr<platform::testing::XrtcChannelEnd> remote_;
    rtc::scoped_refptr<Bridge_XRTCDataChannelToStream> stream_;
    std::string error_;
    int seenEvents_ = 0;
    int closeError_ = -1;
};

}  // namespace vopa::testing
