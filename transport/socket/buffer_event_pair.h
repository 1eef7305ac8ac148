#pragma once

#include <cstddef>

#include "transport/socket/evbuffer_link.h"

struct bufferevent;
struct evbuffer;
struct evbuffer_cb_entry;
struct evbuffer_cb_info;
struct event_base;

// Joins a lower transport's buffer pair to one end of a bufferevent pair, so
// a filter bufferevent (TLS) can run over the other end: bytes from below
// arrive at that end's input, bytes written to it go below.
//
// Bytes for below wait in the pair while the lower output holds
// kLowerOutputLimit bytes or more, and a filter over the pair stops once
// kFilterOutputLimit bytes wait there: a large write is then encrypted as the
// lower transport sends it, not all of it before the first byte goes out.
class BufferEventPair {
public:
    static constexpr size_t kLowerOutputLimit = 256 * 1024;
    static constexpr size_t kFilterOutputLimit = 64 * 1024;

    BufferEventPair() = default;
    BufferEventPair(const BufferEventPair&) = delete;
    BufferEventPair& operator=(const BufferEventPair&) = delete;
    ~BufferEventPair() { Reset(); }

    // Undoes any earlier attachment, then joins a new pair on `base` to the
    // lower buffers; the end for the filter, null when the pair cannot be made.
    bufferevent* Attach(event_base* base, evbuffer* lowerInput, evbuffer* lowerOutput);
    // Stops moving bytes to and from the lower buffers, which may be replaced
    // or freed after this; the pair itself stays for the filter over it.
    void DetachFromLower();
    // Unlinks from the lower buffers and frees the pair.
    void Reset();

private:
    static void OnLowerOutputChanged(evbuffer* lowerOutput, const evbuffer_cb_info* info, void* pair);
    void HoldWhileLowerOutputFull(evbuffer* lowerOutput);

    bufferevent* ends_[2] = {nullptr, nullptr};
    EvBufferLink fromLower_;
    EvBufferLink toLower_;
    evbuffer* lowerOutput_ = nullptr;
    evbuffer_cb_entry* lowerOutputWatch_ = nullptr;
    bool holding_ = false;
};
