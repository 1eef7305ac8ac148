#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/logging/log_component.h"

namespace vopa {

// The index behind the names the computer list shows: which computers share
// a display name, and whether they are one machine (same SorvelId) reached
// over several protocols or several machines that share a name. Protocols
// are folded to 0 RDP, 1 VNC, 2 Corran and 3 for anything else. Names and
// ids compare byte by byte.
class MachineIdIndex {
public:
    MachineIdIndex();

    void Add(const std::string& uniqueId, const std::string& displayName, const std::string& sorvelId,
             int32_t protocol);
    // Takes out what Add put in for that computer, with the same values: its
    // UniqueId, and one SorvelId entry, so that other computers of the same
    // machine, name and protocol still count. Values that computer was not
    // indexed with change nothing.
    void Remove(const std::string& uniqueId, const std::string& displayName, const std::string& sorvelId,
                int32_t protocol);

    // The number of distinct machines among the computers of that name and
    // protocol.
    unsigned CountByNameAndProtocol(const std::string& displayName, int32_t protocol) const;
    // The UniqueIds of the computers of that name, in the order they came.
    std::vector<std::string> FindByName(const std::string& displayName) const;
    // The name to show: with the protocol when the same machine has several
    // computers of the name, else with the machine id when several machines
    // share name and protocol, else the name itself.
    std::string DisplayNameFor(const std::string& displayName, const std::string& sorvelId, int32_t protocol) const;

private:
    std::shared_ptr<LogComponent> log_;
    // (SorvelId, name) to UniqueIds. Emptied lists stay, as do those of byName_.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> byMachineAndName_;
    // (name, protocol) to one SorvelId per computer, repeats allowed.
    std::map<std::pair<std::string, int32_t>, std::vector<std::string>> byNameAndProtocol_;
    std::map<std::string, std::vector<std::string>> byName_;
};

}  // namespace vopa
