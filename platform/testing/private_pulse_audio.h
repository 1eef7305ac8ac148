#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/line_process.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/wait_for.h"

namespace vopa::platform::testing {

// A PulseAudio server of the test's own, in a temporary folder, with one
// null sink as its default; clients of this process reach it through
// PULSE_SERVER. Everything a sink plays can be recorded from its monitor.
class PrivatePulseAudio {
public:
    static constexpr const char* kSink = "vopa_test";

    PrivatePulseAudio()
        : socket_(folder_.path() + "/native"),
          runtime_("XDG_RUNTIME_DIR", folder_.path()),
          home_("HOME", folder_.path()),
          server_("PULSE_SERVER", "unix:" + socket_),
          daemon_({"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                   "--log-target=stderr", "--log-level=error",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                   std::string("--load=module-null-sink sink_name=") + kSink}) {
        // Ready once the null sink is the default: every start-up module is loaded.
        const auto sinkIsDefault = [] {
            const auto sink = Pactl({"get-default-sink"});
            return sink && sink->rfind(kSink, 0) == 0;
        };
        ready_ = daemon_.started() && WaitFor(sinkIsDefault, std::chrono::seconds(10));
    }
    ~PrivatePulseAudio() { daemon_.Terminate(); }

    // Whether the server answers with its sink in place.
    bool ready() const { return ready_; }

    // pactl's output, or nothing when it failed.
    static std::optional<std::string> Pactl(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"/usr/bin/pactl"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const auto result = RunProgram(command);
        if (!result || result->exitCode != 0) return std::nullopt;
        return result->output;
    }

private:
    ScopedTempDir folder_;
    const std::string socket_;
    ScopedEnvironment runtime_;
    ScopedEnvironment home_;
    ScopedEnvironment server_;
    LineProcess daemon_;
    bool ready_ = false;
};

}  // namespace vopa::platform::testing
