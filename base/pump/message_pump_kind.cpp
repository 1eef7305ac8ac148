/*
 * Chooses the pump for a session from two type codes, testing the protocol first: connection 1
 * changes the result only with protocol 2.
 */
#include "base/pump/message_pump_kind.h"

namespace vopa {
namespace {

constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kCloudConnection = 1;

}  // namespace

MessagePumpKind ChooseMessagePumpKind(int32_t protocolTypeCode, int32_t connectionTypeCode) {
    if (protocolTypeCode != kCorranProtocol) return MessagePumpKind::Libevent;
    return connectionTypeCode == kCloudConnection ? MessagePumpKind::Rtc : MessagePumpKind::RtcWithLibevent;
}

}  // namespace vopa
