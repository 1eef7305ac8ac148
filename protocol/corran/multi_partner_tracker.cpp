/*
 * Applies multi-partner messages to a shared MultiPartnerControl, whose observable values tell
 * their subscribers. The partner list maps ids to shared records: joining and leaving change the
 * map, while input changes values inside a record. Input for a partner therefore takes effect only
 * after its join has been applied, and not after it has left.
 */
#include "protocol/corran/multi_partner_tracker.h"

#include "base/logging/log.h"

namespace vopa {
namespace {

using PartnerInfo = MultiPartnerControl::PartnerInfo;

std::shared_ptr<PartnerInfo> PartnerFromMessage(const rtcproto::MultiPartner::PartnerInfo& partner) {
    // Partners are drawn opaque, whatever alpha the host gives.
    const MultiPartnerControl::Colour colour{partner.color().red(), partner.color().green(), partner.color().blue(), 1.0};
    return std::make_shared<PartnerInfo>(partner.id(), partner.name(), partner.text_3(), partner.text_4(), colour);
}

}  // namespace

MultiPartnerTracker::MultiPartnerTracker(std::shared_ptr<LogComponent> log) : log_(std::move(log)) {}

void MultiPartnerTracker::OnMultiPartner(const rtcproto::MultiPartner& message) {
    if (message.has_init()) {
        VOPA_LOG_DEBUG(log_, "Init: {}", message.init().id());
        control_->ownPartnerId.Set(message.init().id());
    }
    if (message.has_joined()) OnJoined(message.joined());
    if (message.has_left()) OnLeft(message.left().partner_id());
    if (message.has_input()) OnInput(message.input());
}

void MultiPartnerTracker::OnJoined(const rtcproto::MultiPartner::PartnerJoined& joined) {
    // The records are built before the update, so the callback that changes the map only has to
    // insert them.
    std::vector<std::shared_ptr<PartnerInfo>> arrivals;
    for (const auto& partner : joined.partners()) {
        VOPA_LOG_DEBUG(log_, "Joined: {}, {}", partner.id(), partner.name());
        arrivals.push_back(PartnerFromMessage(partner));
    }
    control_->partners.Update([&](MultiPartnerControl::PartnerMap& partners) {
        // A partner already known keeps its record.
        for (auto& partner : arrivals) partners.emplace(partner->id, std::move(partner));
        // The result tells Update whether to report a change. It is true even when nothing was
        // inserted, so an empty join still notifies.
        return true;
    });
}

void MultiPartnerTracker::OnLeft(const std::string& partnerId) {
    VOPA_LOG_DEBUG(log_, "Left: {}", partnerId);
    // Erasing an unknown id removes nothing, which gives false and no notification.
    control_->partners.Update(
        [&](MultiPartnerControl::PartnerMap& partners) { return partners.erase(partnerId) > 0; });
}

void MultiPartnerTracker::OnInput(const rtcproto::MultiPartner::PartnerInput& input) {
    VOPA_LOG_TRACE(log_, "Partner input: {}", input.partner_id());
    std::shared_ptr<PartnerInfo> partner;
    {
        // The lookup works on a copy of the map that is gone at the end of this block. The shared
        // pointer taken from it keeps the record alive while its values are set below.
        const MultiPartnerControl::PartnerMap partners = control_->partners.Get();
        const auto found = partners.find(input.partner_id());
        if (found == partners.end()) return;
        partner = found->second;
    }
    if (input.has_input() && input.input().has_mouse()) {
        const rtcproto::MouseEvent& mouse = input.input().mouse();
        // The exact position is preferred; the integer coordinates serve only when the message has
        // none.
        const MultiPartnerControl::Point position =
            mouse.has_position() ? MultiPartnerControl::Point{mouse.position().x(), mouse.position().y()}
                                 : MultiPartnerControl::Point{static_cast<double>(mouse.x()), static_cast<double>(mouse.y())};
        VOPA_LOG_TRACE(log_, "Mouse event: {} (x:{}, y:{})", partner->id, position.x, position.y);
        partner->position.Set(position);
    }
    // An absent flag leaves the last value in place, where reading it unchecked would reset it to
    // false.
    if (input.has_flag_3()) partner->inputFlag.Set(input.flag_3());
}

}  // namespace vopa
