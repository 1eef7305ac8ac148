/*
 * Follows three keys of the peer's input, one flag each, and calls the raiser when a press leaves
 * all three down. SetControl decides whose input signal feeds the flags.
 */
#include "session/control/sas_input_injector.h"

#include <utility>

#include "base/logging/log.h"
#include "base/logging/logger.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& SasLog() {
    static const auto log = Logger::Instance()->GetComponent("sas");
    return log;
}

void LogUnavailable() { VOPA_LOG_ERROR(SasLog(), "Secure Attention Sequence is not available on this system"); }

}  // namespace

// Without a raiser given, completing the sequence just logs an error.
SasInputInjector::SasInputInjector() : SasInputInjector(LogUnavailable) {}

SasInputInjector::SasInputInjector(Raiser raiser) : raiser_(std::move(raiser)) {}

SasInputInjector::~SasInputInjector() = default;

// Disconnects from the old control before letting go of it, so one injector never listens to two.
// Null detaches; the key flags are left alone.
void SasInputInjector::SetControl(std::shared_ptr<RtcControl> control) {
    if (control_) control_->SignalInput.disconnect(this);
    control_ = std::move(control);
    if (control_) control_->SignalInput.connect(this, &SasInputInjector::OnInputEvent);
}

void SasInputInjector::OnInputEvent(RtcControl*, rtcproto::InputEvent& event) {
    if (!event.has_key()) return;
    const bool down = event.key().pressed();
    bool* flag = nullptr;
    // Other keys, the right-hand Control and Alt included, return here without touching a flag.
    switch (event.key().usb_usage()) {
        case kUsageDelete: flag = &deleteDown_; break;
        case kUsageLeftControl: flag = &leftCtrlDown_; break;
        case kUsageLeftAlt: flag = &leftAltDown_; break;
        default: return;
    }
    // Only the press that completes the three raises it: key repeats of a
    // held key would otherwise raise it again and again.
    const bool pressed = down && !*flag;
    *flag = down;
    if (pressed && deleteDown_ && leftCtrlDown_ && leftAltDown_) raiser_();
}

}  // namespace vopa
