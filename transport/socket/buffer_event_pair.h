#pragma once

#include "transport/socket/evbuffer_link.h"

struct bufferevent;
struct evbuffer;
struct event_base;

// Joins a lower transport's buffer pair to one end of a bufferevent pair, so
// a filter bufferevent (TLS) can run over the other end: bytes from below
// arrive at that end's input, bytes written to it go below.
class BufferEventPair {
public:
    BufferEventPair() = default;
    BufferEventPair(const BufferEventPair&) = delete;
    BufferEventPair& operator=(const BufferEventPair&) = delete;
    ~BufferEventPair() { Reset(); }

    // Undoes any earlier attachment, then joins a new pair on `base` to the
    // lower buffers; the end for the filter, null when the pair cannot be made.
    bufferevent* Attach(event_base* base, evbuffer* lowerInput, evbuffer* lowerOutput);
    // Stops moving bytes to and from the lower buffers, which may be replaced
    // or freed after this; the pair itself stays for the filter over it.
    void DetachFromLower() {
        fromLower_.Unlink();
        toLower_.Unlink();
    }
    // Unlinks from the lower buffers and frees the pair.
    void Reset();

private:
    bufferevent* ends_[2] = {nullptr, nullptr};
    EvBufferLink fromLower_;
    EvBufferLink toLower_;
};
