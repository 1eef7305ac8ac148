/*
 * Gives each handler its own pending-message record, and on destruction clears it for every thread
 * and id.
 */
#include "platform/rtc/rtc_message_handler.h"

#include "platform/rtc/rtc_pending_messages.h"

namespace vopa::platform {

RtcMessageHandler::RtcMessageHandler() : pending_(std::make_shared<RtcPendingMessages>(*this)) {}

RtcMessageHandler::~RtcMessageHandler() { pending_->Clear(nullptr, MQID_ANY); }

}  // namespace vopa::platform
