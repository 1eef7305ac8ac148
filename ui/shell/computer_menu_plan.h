#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vopa {

// The context menu of the selected computers: its entries in order, which
// of the shared actions are enabled and what the edit entry says. A computer
// counts as disconnected when its connection status is exactly 0.
struct ComputerMenuPlan {
    enum class Entry { kConnect, kDisconnect, kAskToShare, kEdit, kDuplicate, kCreateShortcut, kDelete, kSeparator };

    std::vector<Entry> entries;
    bool editEnabled = false;
    bool askToShareEnabled = false;
    QString editText;
};

// `protocol`: the "ProtocolTypeCode" of the first selected computer.
ComputerMenuPlan PlanComputerMenu(size_t selected, size_t disconnected, int32_t protocol);

}  // namespace vopa
