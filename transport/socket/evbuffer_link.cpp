/*
 * Forwards bytes from one evbuffer to another through a change callback that hands over everything
 * the source holds.
 */
#include "transport/socket/evbuffer_link.h"

#include <event2/buffer.h>

void EvBufferLink::Link(evbuffer* source, evbuffer* destination) {
    Unlink();
    if (!source || !destination) return;
    entry_ = evbuffer_add_cb(source, &EvBufferLink::ForwardAddedBytes, destination);
    if (!entry_) return;
    source_ = source;
    evbuffer_add_buffer(destination, source);
}

void EvBufferLink::Unlink() {
    if (entry_) evbuffer_remove_cb_entry(source_, entry_);
    entry_ = nullptr;
    source_ = nullptr;
}

void EvBufferLink::ForwardAddedBytes(evbuffer* source, const evbuffer_cb_info* info, void* destination) {
    // The move itself drains the source, which reports a change with nothing added.
    if (info->n_added == 0) return;
    evbuffer_add_buffer(static_cast<evbuffer*>(destination), source);
}
