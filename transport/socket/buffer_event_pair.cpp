#include "transport/socket/buffer_event_pair.h"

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
    bufferevent_enable(ends_[0], EV_READ | EV_WRITE);
    bufferevent_enable(ends_[1], EV_READ | EV_WRITE);
    return ends_[1];
}

void BufferEventPair::Reset() {
    fromLower_.Unlink();
    toLower_.Unlink();
    for (bufferevent*& end : ends_) {
        if (end) bufferevent_free(end);
        end = nullptr;
    }
}
