#pragma once

// A message posted to a MessagePump. The pump owns it from posting on and
// destroys it after delivery, or unrun when it discards it.
class Mesg {
public:
    virtual ~Mesg() = default;
};
