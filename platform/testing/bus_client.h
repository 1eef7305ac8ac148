#pragma once

#include <systemd/sd-bus.h>

#include <string>

namespace vopa::platform::testing {

// One connection to a test's bus, to play the other programs on it.
class BusClient {
public:
    explicit BusClient(const std::string& address) {
        if (sd_bus_new(&bus_) < 0) return;
        if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
            sd_bus_start(bus_) < 0) {
            bus_ = sd_bus_flush_close_unref(bus_);
        }
    }
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;
    ~BusClient() { sd_bus_flush_close_unref(bus_); }

    bool ok() const { return bus_ != nullptr; }

    bool OwnName(const char* name) { return ok() && sd_bus_request_name(bus_, name, 0) >= 0; }

    // Emits logind's signal and returns once the bus has passed it on.
    bool EmitPrepareForSleep(bool sleeping) {
        return ok() &&
               sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "PrepareForSleep", "b", static_cast<int>(sleeping)) >= 0 &&
               RoundTrip();
    }

private:
    // The bus handles one connection's messages in order, so once it has
    // answered, everything sent before has been routed.
    bool RoundTrip() {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                         "GetId", &error, &reply, "");
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return r >= 0;
    }

    sd_bus* bus_ = nullptr;
};

}  // namespace vopa::platform::testing
