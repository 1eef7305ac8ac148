#pragma once

#include <functional>
#include <memory>

#include "proto/rtc/session.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/rtc_control_extension.h"

namespace vopa {

class RtcControl;

// Watches the peer's key events and, when left Control, left Alt and Delete
// are all down, raises the Secure Attention Sequence through the system
// instead of injecting the keys, which the system would not honour.
// Runs on the control's runner; its flags survive re-attachment.
class SasInputInjector : public RtcControlExtension, public sigslot::has_slots<sigslot::single_threaded> {
public:
    static constexpr uint32_t kUsageDelete = 0x7004C;
    static constexpr uint32_t kUsageLeftControl = 0x700E0;
    static constexpr uint32_t kUsageLeftAlt = 0x700E2;

    // Asks the system for the sequence; the default one only logs, since
    // this system offers no way to raise it.
    using Raiser = std::function<void()>;

    SasInputInjector();
    explicit SasInputInjector(Raiser raiser);
    ~SasInputInjector() override;

    void SetControl(std::shared_ptr<RtcControl> control) override;
    void OnInputEvent(RtcControl* control, rtcproto::InputEvent& event);

private:
    std::shared_ptr<RtcControl> control_;
    bool leftAltDown_ = false;
    bool leftCtrlDown_ = false;
    bool deleteDown_ = false;
    const Raiser raiser_;
};

}  // namespace vopa
