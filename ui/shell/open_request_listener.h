#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/logging/log_component.h"

class QLocalServer;

namespace vopa {

// Takes the open requests later starts hand over: each connection carries
// one request, its bytes collected until the sender disconnects, then handed
// on once as UTF-8 text. Runs on the thread's Qt event loop.
class OpenRequestListener {
public:
    // More than any one command-line argument can hold.
    static constexpr int kMaxRequestBytes = 256 * 1024;

    OpenRequestListener(std::shared_ptr<LogComponent> log, std::function<void(const std::string&)> onRequest);
    ~OpenRequestListener();

    // Listens, user-only, on the socket file `path`, replacing one left
    // there: only the instance holding the lock may call it.
    bool Listen(const std::string& path);

private:
    void Accept();

    const std::shared_ptr<LogComponent> log_;
    const std::function<void(const std::string&)> onRequest_;
    std::unique_ptr<QLocalServer> server_;
};

}  // namespace vopa
