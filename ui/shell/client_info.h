#pragma once

#include "proto/connect/service.pb.h"

namespace vopa {

// The description of this client sent with sign-on and presence.
connect::ClientInfo MakeClientInfo();

}  // namespace vopa
