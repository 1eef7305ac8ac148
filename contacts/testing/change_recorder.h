/*
 * Connects one lambda to each of a contact's two signals and appends what they deliver to a single
 * vector, so the order between Will and Did events is kept too. Tests compare that vector with
 * expected events, which Pair() builds for a single change. Both connections end with the
 * recorder.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/signals/signal.h"
#include "contacts/serializable_contact.h"

namespace vopa::testing {

// Records a contact's WillChange and DidChange signals in the order they
// come, until it goes.
class ChangeRecorder {
public:
    struct Event {
        enum class Kind { Will, Did } kind;
        std::string uniqueId;
        std::string key;

        friend bool operator==(const Event&, const Event&) = default;
        // gtest finds this by argument-dependent lookup and prints "Will(id, key)" in a failed
        // comparison.
        friend void PrintTo(const Event& event, std::ostream* out) {
            *out << (event.kind == Kind::Will ? "Will(" : "Did(") << event.uniqueId << ", " << event.key << ")";
        }
    };

    explicit ChangeRecorder(SerializableContact& contact)
        : will_(contact.WillChange.connect([this](const std::string& id, const std::string& key) {
              events_.push_back({Event::Kind::Will, id, key});
          })),
          did_(contact.DidChange.connect([this](const std::string& id, const std::string& key) {
              events_.push_back({Event::Kind::Did, id, key});
          })) {}
    // The lambdas hold `this`: a copy would receive nothing, and its destructor would disconnect
    // the original.
    ChangeRecorder(const ChangeRecorder&) = delete;
    ChangeRecorder& operator=(const ChangeRecorder&) = delete;
    ~ChangeRecorder() {
        will_.disconnect();
        did_.disconnect();
    }

    const std::vector<Event>& events() const { return events_; }
    void Clear() { events_.clear(); }

    // The pair one change of `key` raises.
    static std::vector<Event> Pair(const std::string& uniqueId, const std::string& key) {
        return {{Event::Kind::Will, uniqueId, key}, {Event::Kind::Did, uniqueId, key}};
    }

private:
    // Declared before the connections, so it exists before a signal can append to it.
    std::vector<Event> events_;
    signals::connection will_;
    signals::connection did_;
};

}  // namespace vopa::testing
