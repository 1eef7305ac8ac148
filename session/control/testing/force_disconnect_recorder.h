#pragma once

#include <vector>

#include "proto/rtc/session.pb.h"
#include "rtc_base/third_party/sigslot/sigslot.h"
#include "session/control/rtc_control.h"

namespace vopa::testing {

// Keeps every error a control forces its session to disconnect with.
class ForceDisconnectRecorder : public sigslot::has_slots<sigslot::single_threaded> {
public:
    void Watch(RtcControl& control) { control.SignalForceDisconnect.connect(this, &ForceDisconnectRecorder::On); }

    std::vector<rtcproto::ErrorMesg> errors;

private:
    void On(RtcControl*, rtcproto::ErrorMesg& error) { errors.push_back(error); }
};

}  // namespace vopa::testing
