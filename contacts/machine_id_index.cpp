#include "contacts/machine_id_index.h"

#include <algorithm>
#include <iterator>

#include "base/logging/log.h"
#include "contacts/display_names.h"

namespace vopa {
namespace {

const std::shared_ptr<LogComponent>& MachineIdLog() {
    static const auto log = Logger::Instance()->GetComponent("machid");
    return log;
}

}  // namespace

MachineIdIndex::MachineIdIndex() : log_(MachineIdLog()) {}

void MachineIdIndex::Add(const std::string& uniqueId, const std::string& displayName, const std::string& sorvelId,
                         int32_t protocol) {
    byMachineAndName_[{sorvelId, displayName}].push_back(uniqueId);
    byName_[displayName].push_back(uniqueId);
    byNameAndProtocol_[{displayName, protocol}].push_back(sorvelId);
}

void MachineIdIndex::Remove(const std::string& uniqueId, const std::string& displayName,
                            const std::string& sorvelId, int32_t protocol) {
    const auto machine = byMachineAndName_.find({sorvelId, displayName});
    if (machine == byMachineAndName_.end() || std::erase(machine->second, uniqueId) == 0) return;
    if (const auto name = byName_.find(displayName); name != byName_.end()) std::erase(name->second, uniqueId);
    const auto machines = byNameAndProtocol_.find({displayName, protocol});
    if (machines == byNameAndProtocol_.end()) return;
    const auto entry = std::find(machines->second.begin(), machines->second.end(), sorvelId);
    if (entry != machines->second.end()) machines->second.erase(entry);
    if (machines->second.empty()) byNameAndProtocol_.erase(machines);
}

unsigned MachineIdIndex::CountByNameAndProtocol(const std::string& displayName, int32_t protocol) const {
    const auto machines = byNameAndProtocol_.find({displayName, protocol});
    if (machines == byNameAndProtocol_.end()) return 0;
    std::vector<std::string> distinct = machines->second;
    std::sort(distinct.begin(), distinct.end());
    return static_cast<unsigned>(std::distance(distinct.begin(), std::unique(distinct.begin(), distinct.end())));
}

std::vector<std::string> MachineIdIndex::FindByName(const std::string& displayName) const {
    const auto name = byName_.find(displayName);
    return name == byName_.end() ? std::vector<std::string>() : name->second;
}

std::string MachineIdIndex::DisplayNameFor(const std::string& displayName, const std::string& sorvelId,
                                           int32_t protocol) const {
    const auto machine = byMachineAndName_.find({sorvelId, displayName});
    if (machine == byMachineAndName_.end()) {
        VOPA_LOG_ERROR(log_, "Key ({}, {}) not present", sorvelId, displayName);
    } else if (machine->second.size() >= 2) {
        return NameWithProtocol(displayName, protocol);
    }
    if (CountByNameAndProtocol(displayName, protocol) > 1) return NameWithMachineId(displayName, sorvelId);
    return displayName;
}

}  // namespace vopa
