/*
 * Recorders and a scripted client that a test places around a transport chain to see what was
 * reported, in order. Both handlers turn a callback into a plain value at once and append it to a
 * LockedList, so nothing recorded refers back to the transport. FakeProtocol keeps its scripted
 * results and its counters behind one mutex, so a test can change or read them while another
 * thread calls it. Getters that return lists or text hand out copies.
 */
#pragma once

#include <event2/buffer.h>

#include <mutex>
#include <string>
#include <vector>

#include "transport/protocol_base.h"
#include "transport/session_update_handler.h"
#include "transport/transport_base.h"

namespace vopa::transport::testing {

// Compares member by member, so a test can check a whole history with one equality: {2, 0, 10061}
// is transport 2 reporting state 0 with error 10061.
struct StateReport {
    int typeId;
    int state;
    int error;
    friend bool operator==(const StateReport&, const StateReport&) = default;
};

struct EventReport {
    int typeId;
    int event;
    std::string detail;  // "<null>" for a null detail
    friend bool operator==(const EventReport&, const EventReport&) = default;
};

// Building a std::string from a null pointer is undefined, so null becomes a visible marker
// instead.
inline std::string DetailText(const char* detail) { return detail ? detail : "<null>"; }

// Entries added on any thread, read as a copy.
template <typename T>
class LockedList {
public:
    void Add(T entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // The copy is made under the lock, so the caller can walk it while other threads go on adding;
    // later entries do not show up in it.
    std::vector<T> Get() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    // Mutable so that the const Get can lock it.
    mutable std::mutex mutex_;
    std::vector<T> entries_;
};

// A transport's owner that records what it is told.
class RecordingTransportHandler : public TransportUpdateHandler {
public:
    void OnTransportStateChanged(TransportBase* transport, int state, int error) override {
        states_.Add({transport->GetTypeId(), state, error});
    }
    void OnTransportEvent(TransportBase* transport, int event, const char* detail) override {
        events_.Add({transport->GetTypeId(), event, DetailText(detail)});
    }

    std::vector<StateReport> states() const { return states_.Get(); }
    std::vector<EventReport> events() const { return events_.Get(); }

private:
    // States and events are kept apart, each list with its own lock, so how a state and an event
    // were ordered against each other is not recorded.
    LockedList<StateReport> states_;
    LockedList<EventReport> events_;
};

// A session manager's owner that records what it is told.
class RecordingSessionHandler : public SessionUpdateHandler {
public:
    void OnSessionState(SessionManager*, _SessionState state) override { states_.Add(state); }
    void OnSessionError(SessionManager*, TransportBase* transport, int event, const char* detail) override {
        events_.Add({transport->GetTypeId(), event, DetailText(detail)});
    }

    std::vector<_SessionState> states() const { return states_.Get(); }
    std::vector<EventReport> events() const { return events_.Get(); }

private:
    LockedList<_SessionState> states_;
    LockedList<EventReport> events_;
};

// A protocol client that takes every byte it is given and answers with the
// results the test chose.
class FakeProtocol : public ProtocolBase {
public:
    int TransportReady(TransportBase*) override {
        std::lock_guard lock(mutex_);
        ++readyCalls_;
        return readyResult_;
    }
    void Disconnect(bool userInitiated) override {
        std::lock_guard lock(mutex_);
        disconnects_.push_back(userInitiated);
    }
    // Drains the input completely. An empty input still counts as a call and still gets the reply.
    int Consume(evbuffer* input, evbuffer* output) override {
        std::lock_guard lock(mutex_);
        ++consumeCalls_;
        // Sized to the current length first, so the removal below takes exactly the bytes that are
        // waiting.
        std::string bytes(evbuffer_get_length(input), '\0');
        evbuffer_remove(input, bytes.data(), bytes.size());
        received_ += bytes;
        // evbuffer_add copies the bytes, so a later SetReply does not change output already
        // written.
        if (!reply_.empty()) evbuffer_add(output, reply_.data(), reply_.size());
        return consumeResult_;
    }

    void SetReadyResult(int result) {
        std::lock_guard lock(mutex_);
        readyResult_ = result;
    }
    void SetConsumeResult(int result) {
        std::lock_guard lock(mutex_);
        consumeResult_ = result;
    }
    // Written to the output buffer on every Consume.
    void SetReply(std::string reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }

    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int readyCalls() const {
        std::lock_guard lock(mutex_);
        return readyCalls_;
    }
    int consumeCalls() const {
        std::lock_guard lock(mutex_);
        return consumeCalls_;
    }
    std::vector<bool> disconnects() const {
        std::lock_guard lock(mutex_);
        return disconnects_;
    }

private:
    mutable std::mutex mutex_;
    int readyResult_ = 0;
    int consumeResult_ = 0;
    std::string reply_;
    std::string received_;
    int readyCalls_ = 0;
    int consumeCalls_ = 0;
    std::vector<bool> disconnects_;
};

}  // namespace vopa::transport::testing
