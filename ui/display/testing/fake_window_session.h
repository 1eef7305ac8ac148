/*
 * Stands in for a live session so that a window can be driven and observed in a test. Data flows
 * two ways: the test sets public fields that the getters hand to the window, and the window's
 * calls are appended to public lists or counted for the test to check. The event object and the
 * session control share the runner given to the constructor.
 */
#pragma once

#include <map>
#include <utility>
#include <vector>
#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "base/task/thread_runner.h"
#include "contacts/input_profile_defaults.h"
#include "contacts/server_contact.h"
#include "protocol/corran/menu_item.h"
#include "protocol/multi_partner_control.h"
#include "protocol/rd_pointer.h"
#include "session/rd_client_events.h"
#include "session/rd_session_control.h"
#include "ui/display/rd_window_session.h"

namespace vopa::testing {

// A session that a display window can follow: its state block, record and
// events are real, its connection and pointer images are what the test
// says, and the input sent past the key mapper is recorded.
class FakeWindowSession : public RDWindowSession {
public:
    // Members are initialised in the order of their declaration, so events_ comes before control
    // and contact. The profile is declared after them and filled in the body, when it has been
    // constructed.
    FakeWindowSession(const std::shared_ptr<LogComponent>& sessionLog, ThreadRunner* guiRunner)
        : events_(guiRunner),
          control(std::make_shared<RDSessionControl>(sessionLog, guiRunner, false)),
          contact(CreateServerContact(2)) {
        SetCommonProfileDefaults(profile);
    }

    bool IsConnected() const override { return connected; }
    // Counts the calls, so a test can tell a repeated initialisation from a single one.
    void EnsureProtocolInitialized() override { ++protocolInitializations; }
    RDClientEvents& events() override { return events_; }
    // The pointer leads into this object: it is valid as long as the session lives, and changes a
    // test makes to the menu show through it.
    const ui::MenuItem* SessionMenu() override { return &menu; }
    std::shared_ptr<MultiPartnerControl> GetMultiPartnerControl() override { return multiPartner; }
    std::shared_ptr<RDPointer> FindPointer(const std::string& id) override {
        // Looking up with find keeps an unknown id from adding an empty entry to the map; the
        // caller gets null for it.
        const auto found = pointers.find(id);
        return found == pointers.end() ? nullptr : found->second;
    }

    client::InputProfile GetInputProfile() const override { return profile; }
    void SetMaxFrameRate(double framesPerSecond) override { frameRates.push_back(framesPerSecond); }
    std::vector<AudioCaptureDevice> GetAudioCaptureDevices() override { return audioDevices; }
    std::vector<AudioTrackSource> GetAudioTrackSources() override { return audioSources; }
    void SetAudioCaptureDevice(const std::string& streamId, const std::string& deviceId) override {
        // Device and codec changes go into one list as text, so their order relative to each other
        // can be checked too. Stream "a" with device "b" is recorded as "device a b".
        audioCalls.push_back("device " + streamId + " " + deviceId);
    }
    void SetAudioCodec(const std::string& streamId, int32_t codec) override {
        audioCalls.push_back("codec " + streamId + " " + std::to_string(codec));
    }

    void SendKeyEvent(int32_t code, int32_t stateMask) override { keys.emplace_back(code, stateMask); }
    void SendKeyboardLockState(bool capsLockOn) override { capsLockStates.push_back(capsLockOn); }
    // The directional information is dropped; position and flags are what a test can check.
    void SendMouseEvent(const QPointF& remote, uint32_t flags, const RDDirectionalInfo&) override {
        mouse.emplace_back(remote, flags);
    }

private:
    RDClientEvents events_;

public:
    std::shared_ptr<RDSessionControl> control;
    std::shared_ptr<ServerContact> contact;
    // Starts unconnected; a test sets this directly, and no event is raised by doing so.
    bool connected = false;
    int protocolInitializations = 0;
    std::map<std::string, std::shared_ptr<RDPointer>> pointers;
    // Present from the start, so the getter returns an object unless a test resets this.
    std::shared_ptr<MultiPartnerControl> multiPartner = std::make_shared<MultiPartnerControl>();
    ui::MenuItem menu;
    client::InputProfile profile;  // every menu shortcut enabled, as in a new profile
    std::vector<double> frameRates;
    std::vector<AudioCaptureDevice> audioDevices;
    std::vector<AudioTrackSource> audioSources;
    std::vector<std::string> audioCalls;  // in call order
    std::vector<std::pair<int32_t, int32_t>> keys;  // code, state mask
    std::vector<bool> capsLockStates;
    std::vector<std::pair<QPointF, uint32_t>> mouse;
};

}  // namespace vopa::testing
