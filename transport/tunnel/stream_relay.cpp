#include "transport/tunnel/stream_relay.h"

#include <cstring>
#include <utility>

#include "base/logging/log.h"

namespace vopa {

StreamRelay::StreamRelay(std::shared_ptr<LogComponent> log, rtc::StreamInterface* first,
                         rtc::StreamInterface* second, size_t bufferSize)
    : log_(std::move(log)) {
    directions_[0].source = first;
    directions_[1].source = second;
    for (Direction& direction : directions_) {
        direction.buffer.resize(bufferSize);
        direction.source->SignalEvent.connect(this, &StreamRelay::OnStreamEvent);
    }
}

StreamRelay::~StreamRelay() = default;

bool StreamRelay::Flow(int direction, int* error) {
    Direction& flow = directions_[direction];
    rtc::StreamInterface* destination = directions_[1 - direction].source;
    bool progress = true;
    // Once a read took all the source had, the source signals its next bytes:
    // the flow only drains what it holds.
    bool sourceEmpty = false;
    while (progress) {
        progress = false;
        if (!sourceEmpty && flow.source->GetState() == rtc::SS_OPEN &&
            !FillBuffer(flow, &progress, &sourceEmpty, error)) {
            return false;
        }
        if (destination->GetState() == rtc::SS_OPEN && !DrainBuffer(flow, destination, &progress, error)) return false;
    }
    return true;
}

bool StreamRelay::FillBuffer(Direction& direction, bool* progress, bool* sourceEmpty, int* error) {
    while (direction.count < direction.buffer.size()) {
        size_t read = 0;
        int readError = 0;
        const rtc::StreamResult result = direction.source->Read(
            direction.buffer.data() + direction.count, direction.buffer.size() - direction.count, &read, &readError);
        if (result == rtc::SR_ERROR) {
            VOPA_LOG_ERROR(log_, "Flow read failed with: {}", readError);
            *error = readError;
            return false;
        }
        if (result != rtc::SR_SUCCESS || read == 0) {
            *sourceEmpty = true;
            break;
        }
        const bool shortRead = read < direction.buffer.size() - direction.count;
        direction.count += read;
        *progress = true;
        // A short read took all there was: asking again would only hear
        // that the stream would block, and the stream signals new bytes.
        if (shortRead) *sourceEmpty = true;
        if (shortRead || direction.source->GetState() != rtc::SS_OPEN) break;
    }
    return true;
}

bool StreamRelay::DrainBuffer(Direction& direction, rtc::StreamInterface* destination, bool* progress, int* error) {
    size_t offset = 0;
    bool failed = false;
    while (offset < direction.count) {
        size_t written = 0;
        int writeError = 0;
        const rtc::StreamResult result =
            destination->Write(direction.buffer.data() + offset, direction.count - offset, &written, &writeError);
        if (result == rtc::SR_ERROR) {
            VOPA_LOG_ERROR(log_, "Flow write failed with: {}", writeError);
            *error = writeError;
            failed = true;
            break;
        }
        if (result != rtc::SR_SUCCESS || written == 0) break;
        offset += written;
        *progress = true;
        if (destination->GetState() != rtc::SS_OPEN) break;
    }
    // Unwritten bytes move to the front so the next read can append.
    std::memmove(direction.buffer.data(), direction.buffer.data() + offset, direction.count - offset);
    direction.count -= offset;
    return !failed;
}

void StreamRelay::Start() {
    OnStreamEvent(directions_[0].source, rtc::SE_READ, 0);
    if (!closed_) OnStreamEvent(directions_[1].source, rtc::SE_READ, 0);
}

void StreamRelay::Close() {
    closed_ = true;
    for (Direction& direction : directions_) direction.source->SignalEvent.disconnect(this);
    for (Direction& direction : directions_) direction.source->Close();
}

void StreamRelay::OnStreamEvent(rtc::StreamInterface* stream, int events, int error) {
    const int index = stream == directions_[1].source ? 1 : 0;
    pending_[index].events |= events;
    if (events & rtc::SE_CLOSE) pending_[index].error = error;
    // A stream may raise events from inside the relay's own Read or Write
    // (a data channel's buffered amount changing); they wait until the
    // running flow is done, so that no flow runs inside another.
    if (handling_) return;
    handling_ = true;
    for (;;) {
        const int next = pending_[0].events ? 0 : pending_[1].events ? 1 : -1;
        if (next < 0) break;
        const Pending taken = pending_[next];
        pending_[next] = {};
        int failure = taken.error;
        if (!Handle(next, taken.events, failure)) {
            handling_ = false;
            Close();
            SignalClosed(this, failure);
            return;
        }
    }
    handling_ = false;
}

bool StreamRelay::Handle(int index, int events, int& error) {
    if (events & rtc::SE_CLOSE) VOPA_LOG_DEBUG(log_, "Stream {} closed: {}", index, error);
    if (events & (rtc::SE_OPEN | rtc::SE_READ)) {
        if (!Flow(index, &error)) {
            VOPA_LOG_DEBUG(log_, "Flow read failed with: {}", error);
            return false;
        }
    }
    if (events & (rtc::SE_OPEN | rtc::SE_WRITE)) {
        // The stream can take bytes again: drain the other direction into it.
        if (!Flow(1 - index, &error)) {
            VOPA_LOG_DEBUG(log_, "Flow write failed with: {}", error);
            return false;
        }
    }
    return !(events & rtc::SE_CLOSE);
}

}  // namespace vopa
