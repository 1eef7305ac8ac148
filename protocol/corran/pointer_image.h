#pragma once

#include <memory>

#include "proto/rtc/session.pb.h"
#include "protocol/rd_pointer.h"

namespace vopa {

class LogComponent;

// The pointer of a host's pointer image, or empty for an image that is
// missing, of another format, larger than 4096 on a side or whose pixels do
// not fill it exactly; each refusal is logged on `log`. A scale outside 100
// to 500 percent is logged and brought into that range.
std::shared_ptr<RDPointer> DecodePointerImage(const std::shared_ptr<LogComponent>& log,
                                              const rtcproto::PointerUpdateMesg::PointerImage& message);

}  // namespace vopa
