#pragma once

#include <QByteArray>

#include <chrono>
#include <string>

namespace vopa {

// Hands `request` to the running instance's listener at `socketPath`:
// written once connected, then the connection closed once it is out. The
// event loop runs for the whole of `pumpFor`, as the exiting process has
// nothing else to wait on.
void SendOpenRequest(const std::string& socketPath, const QByteArray& request, std::chrono::milliseconds pumpFor);

}  // namespace vopa
