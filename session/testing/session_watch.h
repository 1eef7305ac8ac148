#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/capture_sink.h"
#include "base/testing/manual_thread_runner.h"
#include "platform/testing/wait_for.h"
#include "session/rd_session.h"

namespace vopa::testing {

// Waits on a session test's GUI runner, where the session reports, and
// counts the pictures the session shows.
class SessionWatch {
public:
    // `alsoRun` runs with every round of the GUI runner: a widget test's
    // Qt events.
    explicit SessionWatch(ManualThreadRunner& gui, std::function<void()> alsoRun = nullptr)
        : gui_(gui), alsoRun_(std::move(alsoRun)) {}

    void Follow(RDSession& session) {
        session_ = &session;
        session.events()->frameOnGui.connect([this](const BitmapBuffer&) { ++frames_; });
    }
    bool WaitOnGui(const std::function<bool()>& done,
                   std::chrono::milliseconds limit = std::chrono::seconds(40)) {
        return platform::testing::WaitFor(
            [&] {
                gui_.RunPending();
                if (alsoRun_) alsoRun_();
                return done();
            },
            limit);
    }
    RDSession::SessionControl::Status status() const { return session_->GetSessionControl()->status.Get(); }
    // Connected, with a new picture.
    bool Streams() {
        const size_t before = frames_;
        return WaitOnGui(
            [&] { return status() == RDSession::SessionControl::Status::kConnected && frames_ > before; });
    }
    size_t frames() const { return frames_; }

private:
    ManualThreadRunner& gui_;
    const std::function<void()> alsoRun_;
    RDSession* session_ = nullptr;
    size_t frames_ = 0;
};

inline size_t CountLogged(const CaptureSink& sink, const std::string& text) {
    const std::vector<std::string> texts = sink.texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

}  // namespace vopa::testing
