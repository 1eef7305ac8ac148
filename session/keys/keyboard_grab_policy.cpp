/*
 * Turns a handful of window conditions into a single grab state. Each setter stores its flag and
 * calls Update, which works out the wanted state and emits GrabChanged only when that state flips.
 */
#include "session/keys/keyboard_grab_policy.h"

#include <utility>

#include "base/logging/log.h"
#include "platform/debugger.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& Log() {
    static const auto log = Logger::Instance()->GetComponent("evt_hook");
    return log;
}

}  // namespace

KeyboardGrabPolicy::KeyboardGrabPolicy(std::function<bool()> debuggerAttached)
    : debuggerAttached_(std::move(debuggerAttached)) {}

KeyboardGrabPolicy::KeyboardGrabPolicy() : KeyboardGrabPolicy(platform::IsDebuggerAttached) {}

void KeyboardGrabPolicy::SetWindowActive(bool active) {
    active_ = active;
    // Cleared before Update, so that a later activation can't grab on an old claim.
    if (!active) keysClaimed_ = false;
    Update();
}

void KeyboardGrabPolicy::SetWindowsShortcuts(bool on) {
    windowsShortcuts_ = on;
    Update();
}

void KeyboardGrabPolicy::SetPictureShown(bool shown) {
    pictureShown_ = shown;
    Update();
}

void KeyboardGrabPolicy::SetKeysClaimed(bool claimed) {
    keysClaimed_ = claimed && active_;
    Update();
}

void KeyboardGrabPolicy::WindowClosed() {
    closed_ = true;
    Update();
}

void KeyboardGrabPolicy::Update() {
    const bool wanted = active_ && ((windowsShortcuts_ && pictureShown_) || keysClaimed_) && !closed_;
    if (wanted == grabbed_) return;
    // Asked only when a grab would start; a release goes ahead regardless. A refusal leaves
    // grabbed_ false, so the next setter call asks again.
    if (wanted && debuggerAttached_()) {
        VOPA_LOG_DEBUG(Log(), "Not grabbing the keyboard - debugger present. A grab would freeze the desktop's keys");
        return;
    }
    // Set before the signal, so a handler that calls grabbed() sees the new state.
    grabbed_ = wanted;
    GrabChanged(grabbed_);
}

}  // namespace vopa
