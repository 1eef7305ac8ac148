/*
 * Gives tests a concrete client that needs no connection. Most operations do nothing; mouse events
 * are appended to a public list, and the display getters return public fields that a test fills
 * beforehand. Nothing here locks, so a test that uses the client from several threads must do its
 * own synchronising.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocol/rd_client_base.h"

namespace vopa::testing {

// A client with only the operations every client must have; it records the
// mouse events it gets and answers the display getters with what the test set.
class MinimalRDClient : public RDClientBase {
public:
    struct MouseEvent {
        double x, y;
        uint32_t state;
        friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
    };

    // Returns 0 and leaves both buffers untouched.
    int Consume(evbuffer*, evbuffer*) override { return 0; }
    // A default record, so the remote system reads as unknown (osKind 0).
    _RDRemoteServerInfo GetRemoteServerInfo() override { return {}; }
    void SyncKeyLockStates(uint32_t, uint32_t) override {}
    void SetKeyboardLayout(int32_t) override {}
    // Copies both coordinates, so the caller's array need not outlive the call. Declaring this
    // override hides the base class's other overloads of the same name; the using declaration
    // after it makes them callable again.
    void SendMouseEvent(const double position[2], uint32_t state) override {
        mouseEvents.push_back({position[0], position[1], state});
    }
    using RDClientBase::SendMouseEvent;
    void SendTouchEvent(const std::vector<RDTouchPoint>&) override {}
    void SendKey(uint32_t, uint32_t) override {}
    void SendKeyCode(int32_t, uint32_t, uint32_t) override {}
    void SetScreenUpdatesSuppressed(bool) override {}
    void SetColorDepth(int32_t) override {}
    void LockScreen(bool) override {}
    void SetScaleFactor(double) override {}
    void NotifyLocalDataAvailable(uint32_t) override {}
    void RequestRemoteData(uint32_t) override {}
    void SendLocalData(std::shared_ptr<DataBuffer>, uint32_t) override {}
    // Returns a copy, so later changes to the field do not reach a caller's list.
    std::vector<MonitorInfo> GetDisplays() override { return displays; }
    void SetCapturedDisplay(const std::string&) override {}
    std::string GetSelectedDisplayId() override { return selectedDisplayId; }
    void SetBitmapStorageFactory(std::shared_ptr<BitmapStorageFactory>) override {}

    std::vector<MouseEvent> mouseEvents;
    std::vector<MonitorInfo> displays;
    std::string selectedDisplayId;
};

}  // namespace vopa::testing
