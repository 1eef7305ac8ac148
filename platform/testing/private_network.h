#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace vopa::platform::testing {

// Moves the calling thread into a network namespace of its own in which
// only the loopback interface exists, up. Threads and programs it starts
// afterwards are inside too: nothing they send can leave the machine.
// Needs root (as the test runs here and in CI); false when refused.
inline bool EnterPrivateLoopbackNetwork() {
    if (unshare(CLONE_NEWNET) != 0) return false;
    const int control = socket(AF_INET, SOCK_DGRAM, 0);
    if (control < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(control, SIOCSIFFLAGS, &request) == 0;
    close(control);
    return up;
}

}  // namespace vopa::platform::testing
