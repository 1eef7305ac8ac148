/*
 * Joins a lower transport's buffers to a filter through a libevent bufferevent pair: end 0 is
 * linked to the lower buffers, end 1 is handed to the caller. A callback on the lower output stops
 * end 0 from reading while kLowerOutputLimit bytes or more wait there, which holds the filter's
 * bytes back until it drains. Reset, which Attach also runs first, unlinks before it frees the
 * ends.
 */
#include "transport/socket/buffer_event_pair.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>

#include "base/logging/log.h"
#include "base/logging/unknown_log_component.h"

bufferevent* BufferEventPair::Attach(event_base* base, evbuffer* lowerInput, evbuffer* lowerOutput) {
    Reset();
    if (bufferevent_pair_new(base, BEV_OPT_THREADSAFE, ends_) != 0) {
        VOPA_LOG_ERROR(vopa::GetUnknownLogComponent(), "bufferevent_pair_new failed");
        ends_[0] = ends_[1] = nullptr;
        return nullptr;
    }
    fromLower_.Link(lowerInput, bufferevent_get_output(ends_[0]));
    toLower_.Link(bufferevent_get_input(ends_[0]), lowerOutput);
    bufferevent_setwatermark(ends_[1], EV_WRITE, 0, kFilterOutputLimit);
    bufferevent_enable(ends_[0], EV_READ | EV_WRITE);
    bufferevent_enable(ends_[1], EV_READ | EV_WRITE);
    if (lowerOutput) {
        lowerOutput_ = lowerOutput;
        lowerOutputWatch_ = evbuffer_add_cb(lowerOutput, &BufferEventPair::OnLowerOutputChanged, this);
        // Checked once by hand, since a buffer that is already full raises no callback until it
        // changes.
        HoldWhileLowerOutputFull(lowerOutput);
    }
    return ends_[1];
}

void BufferEventPair::DetachFromLower() {
    fromLower_.Unlink();
    toLower_.Unlink();
    if (lowerOutputWatch_) evbuffer_remove_cb_entry(lowerOutput_, lowerOutputWatch_);
    lowerOutputWatch_ = nullptr;
    lowerOutput_ = nullptr;
}

void BufferEventPair::Reset() {
    DetachFromLower();
    // A hold left from the old pair would make the next check skip disabling the new end.
    holding_ = false;
    for (bufferevent*& end : ends_) {
        if (end) bufferevent_free(end);
        end = nullptr;
    }
}

void BufferEventPair::OnLowerOutputChanged(evbuffer* lowerOutput, const evbuffer_cb_info*, void* pair) {
    static_cast<BufferEventPair*>(pair)->HoldWhileLowerOutputFull(lowerOutput);
}

void BufferEventPair::HoldWhileLowerOutputFull(evbuffer* lowerOutput) {
    const bool full = evbuffer_get_length(lowerOutput) >= kLowerOutputLimit;
    if (full == holding_) return;
    // Stored first, because enabling the read can move bytes into lowerOutput and so call this
    // method again.
    holding_ = full;
    // The pair moves nothing to an end that does not read; reading again
    // moves what waits at once, and the filter then writes more.
    if (full) {
        bufferevent_disable(ends_[0], EV_READ);
    } else {
        bufferevent_enable(ends_[0], EV_READ);
    }
}
