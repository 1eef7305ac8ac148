#pragma once

#include "base/pump/mesg.h"

// Receives messages on a pump's thread. The pump keeps ownership of the
// message; it is destroyed right after OnMessage returns.
class MessageHandler {
public:
    virtual ~MessageHandler() = default;
    virtual void OnMessage(Mesg* message) = 0;
};
