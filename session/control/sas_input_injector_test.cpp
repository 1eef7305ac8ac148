/*
 * Drives the injector with key events sent through RtcControl::ProcessMessage, so the control's
 * access check applies, and counts calls of a raiser that replaces the default one. The cases
 * cover which keys count, repeats, detaching and a missing control right.
 */
#include "session/control/sas_input_injector.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/logging/logger.h"
#include "session/control/rtc_control.h"

namespace vopa {
namespace {

constexpr uint32_t kRightControl = 0x700E4;
constexpr uint32_t kRightAlt = 0x700E6;

struct Key {
    uint32_t usage;
    bool down;
};

class SasInputInjectorTest : public ::testing::Test {
protected:
    // Grants the control right first, since key events would otherwise not get through to the
    // injector.
    SasInputInjectorTest() {
        control->accessMask().SetBits(AccessMask::kControl);
        injector.SetControl(control);
    }

    // As the peer's input arrives, through the control's access check.
    void Press(const std::vector<Key>& keys) {
        for (const Key& key : keys) {
            rtcproto::ControlPeerAndEvent unit;
            auto& event = *unit.mutable_peer_in()->mutable_desktop_client()->mutable_input()->mutable_key();
            event.set_usb_usage(key.usage);
            event.set_pressed(key.down);
            control->ProcessMessage(unit);
        }
    }

    std::shared_ptr<Logger> logger = Logger::Create();
    std::shared_ptr<RtcControl> control = std::make_shared<RtcControl>(logger->GetComponent("test"), "rtc");
    int raised = 0;
    // Declared after the counter and the control it works with, so it is destroyed before them.
    SasInputInjector injector{[this] { ++raised; }};
};

TEST_F(SasInputInjectorTest, RaisedByLeftKeysOnly) {
    struct Case {
        const char* label;
        std::vector<Key> keys;
        int raised;
    };
    constexpr uint32_t kDel = SasInputInjector::kUsageDelete;
    constexpr uint32_t kCtrl = SasInputInjector::kUsageLeftControl;
    constexpr uint32_t kAlt = SasInputInjector::kUsageLeftAlt;
    // Releasing Delete clears its flag, so pressing it again completes the sequence a second time.
    // A repeat without a release finds the flag already set and does not count.
    const std::vector<Case> cases = {
        {"left keys", {{kCtrl, true}, {kAlt, true}, {kDel, true}}, 1},
        {"any order", {{kDel, true}, {kAlt, true}, {kCtrl, true}}, 1},
        {"right-hand keys", {{kRightControl, true}, {kRightAlt, true}, {kDel, true}}, 0},
        {"released first", {{kCtrl, true}, {kCtrl, false}, {kAlt, true}, {kDel, true}}, 0},
        {"Delete pressed twice while held",
         {{kCtrl, true}, {kAlt, true}, {kDel, true}, {kDel, false}, {kDel, true}},
         2},
        {"repeats of the held keys", {{kCtrl, true}, {kAlt, true}, {kDel, true}, {kDel, true}, {kCtrl, true}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new injector for each case starts with all flags clear. The fixture's own is detached,
        // or it would raise the same counter as well.
        SasInputInjector fresh{[this] { ++raised; }};
        injector.SetControl(nullptr);
        fresh.SetControl(control);
        raised = 0;
        Press(c.keys);
        EXPECT_EQ(raised, c.raised);
    }
}

TEST_F(SasInputInjectorTest, OtherInputAndDetachedControlChangeNothing) {
    rtcproto::InputEvent mouse;
    mouse.mutable_mouse();
    // An event without a key is dropped before any flag is looked at.
    control->SignalInput(control.get(), mouse);
    Press({{SasInputInjector::kUsageLeftControl, true}, {SasInputInjector::kUsageLeftAlt, true}});
    injector.SetControl(nullptr);
    Press({{SasInputInjector::kUsageDelete, true}});
    EXPECT_EQ(raised, 0);
    // The flags survive re-attachment: the Delete above was never seen.
    injector.SetControl(control);
    // Control and Alt are still marked down from before the detachment, so this Delete completes
    // the three.
    Press({{SasInputInjector::kUsageDelete, true}});
    EXPECT_EQ(raised, 1);
}

TEST_F(SasInputInjectorTest, InputWithoutTheControlRightNeverReachesIt) {
    // Relies on SetBits replacing the mask rather than adding to it, as the constructor has
    // already granted kControl. The two presses are then held back and their flags stay clear, so
    // Delete alone raises nothing.
    control->accessMask().SetBits(AccessMask::kView);
    Press({{SasInputInjector::kUsageLeftControl, true}, {SasInputInjector::kUsageLeftAlt, true}});
    control->accessMask().SetBits(AccessMask::kControl);
    Press({{SasInputInjector::kUsageDelete, true}});
    EXPECT_EQ(raised, 0);
}

}  // namespace
}  // namespace vopa
