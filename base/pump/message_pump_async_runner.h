#pragma once

#include <utility>

#include "base/pump/mesg.h"

// A message that carries a closure to run on the pump's thread.
class MessagePumpAsyncRunnerGeneric : public Mesg {
public:
    virtual void Run() = 0;
};

template <typename F>
class MessagePumpAsyncRunner : public MessagePumpAsyncRunnerGeneric {
public:
    explicit MessagePumpAsyncRunner(F closure) : closure_(std::move(closure)) {}

    void Run() override { closure_(); }

private:
    F closure_;
};
