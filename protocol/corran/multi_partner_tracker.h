#pragma once

#include <memory>

#include "proto/rtc/session.pb.h"
#include "protocol/multi_partner_control.h"

namespace vopa {

class LogComponent;

// Follows the host's multi-partner messages into a MultiPartnerControl:
// the own id, partners joining and leaving, and their pointer positions and
// input flags. Subscribers hear only of changes, except that every join
// message tells the partner list once.
class MultiPartnerTracker {
public:
    explicit MultiPartnerTracker(std::shared_ptr<LogComponent> log);

    const std::shared_ptr<MultiPartnerControl>& control() const { return control_; }

    // Its parts in field order: init, joined, left, input.
    void OnMultiPartner(const rtcproto::MultiPartner& message);

private:
    void OnJoined(const rtcproto::MultiPartner::PartnerJoined& joined);
    void OnLeft(const std::string& partnerId);
    void OnInput(const rtcproto::MultiPartner::PartnerInput& input);

    const std::shared_ptr<LogComponent> log_;
    const std::shared_ptr<MultiPartnerControl> control_ = std::make_shared<MultiPartnerControl>();
};

}  // namespace vopa
