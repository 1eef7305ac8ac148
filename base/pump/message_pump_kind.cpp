#include "base/pump/message_pump_kind.h"

namespace vopa {
namespace {

constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kDirectConnection = 0;

}  // namespace

MessagePumpKind ChooseMessagePumpKind(int32_t protocolTypeCode, int32_t connectionTypeCode) {
    if (protocolTypeCode != kCorranProtocol) return MessagePumpKind::Libevent;
    return connectionTypeCode == kDirectConnection ? MessagePumpKind::RtcWithLibevent : MessagePumpKind::Rtc;
}

}  // namespace vopa
