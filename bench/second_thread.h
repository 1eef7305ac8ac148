#pragma once

// libstdc++ counts shared_ptr references without atomic operations until the
// process starts its second thread, which a single-threaded benchmark never
// does; the real program always has. Include it from one file of a
// benchmark executable whose figures involve shared_ptr copies.

#include <thread>

namespace vopa::bench {

inline const bool kSecondThreadStarted = [] {
    std::thread([] {}).join();
    return true;
}();

}  // namespace vopa::bench
