#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace vopa::platform::testing {

// Sets (or, given nothing, unsets) one environment variable for the
// lifetime of the object and then restores it.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        Set(value);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    ~ScopedEnvironmentVariable() { Set(previous_); }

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
