#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vopa::testing {

// Sets the TZ variable (a POSIX rule such as "UTC0" or "CET-1CEST,M3.5.0,M10.5.0/3",
// which needs no time-zone database) for the lifetime of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> previous_;
};

}  // namespace vopa::testing
