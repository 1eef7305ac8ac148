#pragma once

#include <QByteArray>

#include <optional>
#include <string>

#include "store/reg_key.h"

namespace vopa {

// The main window's saved geometry, tool-bar state and header state:
// REG_BINARY values under the client's key of the current user's registry.
class WindowStateStore {
public:
    static constexpr char kGeometry[] = "MainWindowGeometry";
    static constexpr char kState[] = "MainWindowState";
    static constexpr char kHeader[] = "TableViewHeaderKey";

    WindowStateStore();

    // None when absent or not binary.
    std::optional<QByteArray> Read(const std::string& name) const;
    void Write(const std::string& name, const QByteArray& bytes);

private:
    RegKey key_;
};

}  // namespace vopa
