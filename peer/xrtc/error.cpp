#include "peer/xrtc/error.h"

namespace xrtc {

// The library keeps the message's reference.
String Error::ToString() const { return get() ? String(XRTC_Error_ToString(get()), true) : String(); }

}  // namespace xrtc
