#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vopa::platform::testing {

// Sets (or, given nothing, removes) one environment variable for the
// lifetime of the object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        Set(value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { Set(previous_); }

private:
    void Set(const std::optional<std::string>& value) const {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

    const std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace vopa::platform::testing
