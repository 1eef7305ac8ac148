#pragma once

#include "base/pump/message_handler.h"
#include "base/pump/message_pump_async_runner.h"

// The handler every pump embeds for closures: it is only ever given
// MessagePumpAsyncRunner messages and runs them.
class MessagePumpAsyncRunnerHandler : public MessageHandler {
public:
    void OnMessage(Mesg* message) override { static_cast<MessagePumpAsyncRunnerGeneric*>(message)->Run(); }
};
