#pragma once

#include <ctime>
#include <optional>

#include "platform/testing/scoped_environment.h"

namespace vopa::testing {

// Sets the TZ variable (a POSIX rule such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3",
// which needs no time-zone database) for the lifetime of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    ~ScopedTimeZone() {
        // The old zone is back only once the variable is.
        zone_.reset();
        tzset();
    }

private:
    std::optional<platform::testing::ScopedEnvironment> zone_;
};

}  // namespace vopa::testing
