#pragma once

struct evbuffer;
class TransportBase;

// The session's protocol client as the session manager drives it. Every call
// arrives on the session pump.
class ProtocolBase {
public:
    virtual ~ProtocolBase() = default;

    // The transport is connected; negative refuses it and ends the session.
    virtual int TransportReady(TransportBase* transport) = 0;
    // A connected session's transport went away; `userInitiated` when the user asked.
    virtual void Disconnect(bool /*userInitiated*/) {}
    // Reads and drains what it can parse from `input`, may append to
    // `output`; negative ends the session.
    virtual int Consume(evbuffer* input, evbuffer* output) = 0;
};
