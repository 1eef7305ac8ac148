#pragma once

struct evbuffer;
struct evbuffer_cb_entry;
struct evbuffer_cb_info;

// Moves every byte added to a source buffer to the end of a destination
// buffer, without copying. Unlinks itself when destroyed; the source must
// outlive the link.
class EvBufferLink {
public:
    EvBufferLink() = default;
    EvBufferLink(const EvBufferLink&) = delete;
    EvBufferLink& operator=(const EvBufferLink&) = delete;
    ~EvBufferLink() { Unlink(); }

    // Replaces any earlier link; what `source` already holds moves at once.
    // Does nothing when either buffer is null.
    void Link(evbuffer* source, evbuffer* destination);
    void Unlink();

private:
    static void ForwardAddedBytes(evbuffer* source, const evbuffer_cb_info* info, void* destination);

    evbuffer* source_ = nullptr;
    evbuffer_cb_entry* entry_ = nullptr;
};
