#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vopa::platform {

// The folder of this user's locks and local sockets: $XDG_RUNTIME_DIR when
// it is an absolute path, else UserTemporaryFolder(). Empty when neither is
// to be had.
std::string UserRuntimeFolder();

// The path of this user's local socket `name`; empty without a runtime folder.
std::string UserSocketPath(const std::string& name);

// One running client per user: a lock file the first process holds for its
// life, and a user-only local socket "<name>" beside it on which later
// starts wake that process. Works on the Qt event loop of the thread that
// makes it.
class SingleInstance {
public:
    enum class Outcome {
        kFirst,         // this process holds the lock
        kOtherRunning,  // a live process holds it
        kLockFailed,    // no lock could be made at all
    };

    explicit SingleInstance(std::string instanceName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock, taking over one whose holder has died, and then
    // listens for wake-ups. Once first, later calls say so again.
    Outcome Check();
    // Why the last Check failed to make a lock, for the caller's log.
    std::string LockError() const { return lockError_; }
    // Whether the first process listens for wake-ups.
    bool IsListening() const;

    // Asks the lock holder to come forward; false when nothing answered.
    bool WakeRunningInstance();
    // Runs on the event loop each time a later start wakes this process.
    void SetWakeHandler(std::function<void()> handler) { wakeHandler_ = std::move(handler); }

private:
    class Guard;

    const std::string name_;
    std::function<void()> wakeHandler_;
    std::string lockError_;
    std::unique_ptr<Guard> guard_;
};

}  // namespace vopa::platform
