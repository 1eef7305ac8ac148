/*
 * Turns a system bus signal into callbacks made on a private thread. Start opens the bus, creates
 * an eventfd, registers the match and launches Serve last; while Serve runs, it alone touches the
 * connection. Serve alternates between dispatching messages, which reaches the stored callback
 * through OnPrepareForSleep, and waiting in poll on the bus and the eventfd. The destructor writes
 * to the eventfd and joins the thread before the descriptor and the bus are released.
 */
#include "platform/dbus/logind_sleep_watcher.h"
#include "platform/alternate_signal_stack.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>

namespace vopa::platform {
namespace {

constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kPrepareForSleep = "PrepareForSleep";

// The poll time-out in milliseconds for the bus's own next deadline, if any.
int PollTimeout(sd_bus* bus) {
    uint64_t deadline = 0;
    if (sd_bus_get_timeout(bus, &deadline) <= 0 || deadline == UINT64_MAX) return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs = static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
    if (deadline <= nowUs) return 0;
    // Rounded up so that poll does not wake before the deadline: 1500 microseconds ahead gives
    // (1500 + 999) / 1000 = 2 ms, where 1 ms would be too early.
    const uint64_t ms = (deadline - nowUs + 999) / 1000;
    return ms > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                       : static_cast<int>(ms);
}

int OnPrepareForSleep(sd_bus_message* message, void* callback, sd_bus_error*) {
    // sd-bus stores a "b" value as an int, so a bool here would be too small for the write.
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
    (*static_cast<LogindSleepWatcher::Callback*>(callback))(sleeping != 0);
    return 0;
}

}  // namespace

void LogindSleepWatcher::BusCloser::operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }

LogindSleepWatcher::StartResult LogindSleepWatcher::Start(Callback callback) {
    sd_bus* opened = nullptr;
    if (const int r = sd_bus_open_system(&opened); r < 0) return {nullptr, -r};
    Bus bus(opened);

    const int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return {nullptr, errno};
    // From here the watcher owns both resources, so a failed match below releases them through its
    // destructor, with no thread to join.
    std::unique_ptr<LogindSleepWatcher> watcher(new LogindSleepWatcher(std::move(bus), stopFd, std::move(callback)));

    // Naming the sender makes the bus deliver only what the name's owner
    // sends: anyone on the system bus may emit a signal of this name.
    if (const int r = sd_bus_match_signal(watcher->bus_.get(), nullptr, kLogindName, kLogindPath, kManagerInterface,
                                          kPrepareForSleep, &OnPrepareForSleep, &watcher->callback_);
        r < 0) {
        return {nullptr, -r};
    }
    watcher->thread_ = std::thread(&LogindSleepWatcher::Serve, watcher.get());
    return {std::move(watcher), 0};
}

LogindSleepWatcher::LogindSleepWatcher(Bus bus, int stopFd, Callback callback)
    : bus_(std::move(bus)), stopFd_(stopFd), callback_(std::move(callback)) {}

LogindSleepWatcher::~LogindSleepWatcher() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    close(stopFd_);
}

void LogindSleepWatcher::Serve() {
    EnsureAlternateSignalStack();
    sd_bus* bus = bus_.get();
    for (;;) {
        int processed = 0;
        // One call handles at most one message, and messages already read from the socket no
        // longer make it readable, so drain them all before polling.
        while ((processed = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (processed < 0) return;  // the connection is gone

        const int busFd = sd_bus_get_fd(bus);
        const int busEvents = sd_bus_get_events(bus);
        if (busFd < 0 || busEvents < 0) return;
        pollfd fds[] = {{busFd, static_cast<short>(busEvents), 0}, {stopFd_, POLLIN, 0}};
        // An interrupted poll leaves revents at zero, so the loop simply goes round again.
        if (poll(fds, 2, PollTimeout(bus)) < 0 && errno != EINTR) return;
        if (fds[1].revents != 0) return;
    }
}

}  // namespace vopa::platform
