#pragma once

#include <functional>
#include <memory>
#include <thread>

struct sd_bus;

namespace vopa::platform {

// Follows logind's PrepareForSleep signal on the system bus, on a thread of
// its own. Only signals sent by the owner of the name "org.freedesktop.login1"
// count. When the bus goes away the watcher stops for good.
class LogindSleepWatcher {
public:
    // Called on the watcher's thread: true just before the system sleeps,
    // false once it has woken up.
    using Callback = std::function<void(bool sleeping)>;

    struct StartResult {
        std::unique_ptr<LogindSleepWatcher> watcher;  // null on failure
        int error = 0;                                // errno value of the failure
    };

    // Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS when set, else
    // the standard socket) and subscribes before it returns, so every signal
    // sent afterwards is seen.
    static StartResult Start(Callback callback);

    // No callback runs once this has returned. Never destroy the watcher
    // from inside its callback.
    ~LogindSleepWatcher();

    LogindSleepWatcher(const LogindSleepWatcher&) = delete;
    LogindSleepWatcher& operator=(const LogindSleepWatcher&) = delete;

private:
    struct BusCloser {
        void operator()(sd_bus* bus) const;
    };
    using Bus = std::unique_ptr<sd_bus, BusCloser>;

    LogindSleepWatcher(Bus bus, int stopFd, Callback callback);
    void Serve();

    const Bus bus_;
    const int stopFd_;  // an eventfd; readable once the thread should end
    Callback callback_;  // handed to the bus by address
    std::thread thread_;
};

}  // namespace vopa::platform
