/*
 * Checks the encoder by feeding it positions, state words and pen details and reading back the
 * protobuf events, including which fields are present. Most cases are rows of a table run through
 * one loop, with the row's state or name printed on failure. State words are written as plain hex
 * numbers, not through the encoder's constants, so a changed bit value fails here. The encoder
 * remembers its last absolute position within a test, and each test gets a fresh fixture.
 */
#include "protocol/corran/mouse_encoder.h"

#include <gtest/gtest.h>

#include "base/logging/logger.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

class MouseEncoderTest : public ::testing::Test {
protected:
    std::shared_ptr<Logger> logger_ = Logger::Create();
    // Declared after logger_ because members are initialised in order and this one takes its
    // component from the logger.
    MouseEncoder encoder_{logger_->GetComponent("rtc_proto")};
};

TEST_F(MouseEncoderTest, StateBitsGiveOneButtonAndFixedWheelSteps) {
    struct Case {
        uint32_t state;
        bool macHost;
        // The other numbers are the protobuf enum values: the rows expect 1 for left, 2 for middle
        // and 3 for right.
        int button;  // 0: no button field
        bool pressed;
        float wheelX;
        float wheelY;
    };
    // Bits 0x2 and 0x80 are not read by the encoder; the rows that include them show that they
    // change nothing. With 0x4 | 0x2 the left button is reported as not pressed, because 0x1 is
    // missing.
    const Case cases[] = {
        {0x0, false, 0, false, 0, 0},             // a plain move
        {0x4 | 0x1, false, 1, true, 0, 0},
        {0x4 | 0x2, false, 1, false, 0, 0},
        {0x8, false, 3, false, 0, 0},
        {0x10 | 0x1, false, 2, true, 0, 0},
        {0x4 | 0x10, false, 2, false, 0, 0},      // the later bit wins
        {0x4 | 0x8 | 0x1, false, 3, true, 0, 0},
        {0x20 | 0x80, false, 0, false, 0, 40},
        {0x20 | 0x80, true, 0, false, 0, 20},
        {0x40 | 0x80, false, 0, false, 0, -40},
        {0x20 | 0x40, false, 0, false, 0, -40},   // down wins over up
        {0x100, false, 0, false, -40, 0},
        {0x200, true, 0, false, 20, 0},
        {0x100 | 0x200, false, 0, false, -40, 0},
    };
    for (const Case& c : cases) {
        const rtcproto::MouseEvent event = encoder_.EncodeMouse({10, 20}, c.state, RDDirectionalInfo(), c.macHost);
        EXPECT_EQ(event.has_button(), c.button != 0) << std::hex << c.state;
        // The pressed field goes with the button: a state without a button bit must leave both
        // unset, not send pressed as false.
        EXPECT_EQ(event.has_pressed(), c.button != 0) << std::hex << c.state;
        if (c.button) {
            EXPECT_EQ(event.button(), c.button) << std::hex << c.state;
            EXPECT_EQ(event.pressed(), c.pressed) << std::hex << c.state;
        }
        // Both wheel fields must be present even in a plain move, where their value is 0.
        EXPECT_TRUE(event.has_wheel_x() && event.has_wheel_y());
        EXPECT_EQ(event.wheel_x(), c.wheelX) << std::hex << c.state << " " << c.macHost;
        EXPECT_EQ(event.wheel_y(), c.wheelY) << std::hex << c.state << " " << c.macHost;
    }
}

TEST_F(MouseEncoderTest, RelativeMovesKeepTheLastPosition) {
    // This absolute move sets the position that the two later events are compared with.
    rtcproto::MouseEvent event = encoder_.EncodeMouse({100.7, 50.2}, 0, RDDirectionalInfo(), false);
    EXPECT_EQ(event.x(), 100);
    EXPECT_EQ(event.y(), 50);
    // The double is passed through unchanged, so exact equality holds; only the integer fields
    // lose the fraction.
    EXPECT_EQ(event.position().x(), 100.7);
    EXPECT_FALSE(event.has_delta_x() || event.has_delta());

    // State 0x400 makes the pair a movement. Truncation goes toward zero, so -3.9 gives -3, where
    // rounding down would give -4.
    event = encoder_.EncodeMouse({5.9, -3.9}, 0x400, RDDirectionalInfo(), false);
    EXPECT_EQ(event.x(), 100);
    EXPECT_EQ(event.y(), 50);
    EXPECT_EQ(event.position().y(), 50.2);
    EXPECT_EQ(event.delta_x(), 5);
    EXPECT_EQ(event.delta_y(), -3);
    EXPECT_EQ(event.delta().x(), 5.9);
    EXPECT_EQ(event.delta().y(), -3.9);

    // The movement did not move the position that scrolling goes with.
    event = encoder_.EncodeScroll({1.5, -2.25}, true);
    EXPECT_EQ(event.x(), 100);
    EXPECT_EQ(event.position().x(), 100.7);
    EXPECT_EQ(event.wheel_x(), 1.5f);
    EXPECT_EQ(event.wheel_y(), -2.25f);
    EXPECT_TRUE(event.scroll_flag());
    // A scroll event carries no button or device at all, unlike the events of EncodeMouse, which
    // set the device each time.
    EXPECT_FALSE(event.has_button() || event.has_pressed() || event.has_device());
}

TEST_F(MouseEncoderTest, PositionsOutsideTheIntegerRangeAreClamped) {
    // Far beyond int32_t in both directions, where a bare cast would be undefined behaviour.
    const double huge = 1e300;
    const rtcproto::MouseEvent event = encoder_.EncodeMouse({huge, -huge}, 0, RDDirectionalInfo(), false);
    EXPECT_EQ(event.x(), INT32_MAX);
    EXPECT_EQ(event.y(), INT32_MIN);
    // NaN has no nearest limit to clamp to and is expected as 0.
    EXPECT_EQ(encoder_.EncodeMouse({std::nan(""), 0}, 0, RDDirectionalInfo(), false).x(), 0);
}

TEST_F(MouseEncoderTest, TabletFieldsOnlyWithTheirValues) {
    // A default RDDirectionalInfo stands for input without pen data: the device is still named, as
    // a mouse, and the optional pen fields stay unset.
    const rtcproto::MouseEvent plain = encoder_.EncodeMouse({1, 2}, 0, RDDirectionalInfo(), false);
    EXPECT_TRUE(plain.has_device());
    EXPECT_EQ(plain.device(), rtcproto::MouseEvent::DEVICE_MOUSE);
    EXPECT_FALSE(plain.has_tilt() || plain.has_pressure() || plain.has_rotation() || plain.has_proximity() ||
                 plain.has_tablet_pointer_type() || plain.has_device_id() || plain.has_tablet_location() ||
                 plain.has_button_mask() || plain.has_capability_mask());

    // One field set at a time: that field, and nothing else of the pen.
    struct Case {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to plain function pointers
        // here.
        void (*set)(RDDirectionalInfo&);
        void (*expect)(rtcproto::MouseEvent&);  // fills what the event must hold besides the device
    };
    // Rows with an empty expectation are inputs that must be dropped: an incomplete tilt or
    // location, and enum numbers just past the accepted range. The button mask of 0 must be sent,
    // since only -1 means absent.
    const Case cases[] = {
        {"tilt", [](RDDirectionalInfo& i) { i.tilt = {0.5, -0.25}; },
         [](rtcproto::MouseEvent& e) { e.mutable_tilt()->set_x(0.5), e.mutable_tilt()->set_y(-0.25); }},
        {"half a tilt", [](RDDirectionalInfo& i) { i.tilt[0] = 0.5; }, [](rtcproto::MouseEvent&) {}},
        {"location", [](RDDirectionalInfo& i) { i.tableLocation = {1, 2, 3}; },
         [](rtcproto::MouseEvent& e) {
             e.mutable_tablet_location()->set_x(1), e.mutable_tablet_location()->set_y(2);
             e.mutable_tablet_location()->set_z(3);
         }},
        {"two thirds of a location", [](RDDirectionalInfo& i) { i.tableLocation = {1, 2, RDDirectionalInfo::kAbsent}; },
         [](rtcproto::MouseEvent&) {}},
        {"pressure", [](RDDirectionalInfo& i) { i.pressure = 0.75; }, [](rtcproto::MouseEvent& e) { e.set_pressure(0.75); }},
        {"rotation", [](RDDirectionalInfo& i) { i.rotation = 90; }, [](rtcproto::MouseEvent& e) { e.set_rotation(90); }},
        {"device id", [](RDDirectionalInfo& i) { i.deviceId = 7; }, [](rtcproto::MouseEvent& e) { e.set_device_id(7); }},
        {"button mask", [](RDDirectionalInfo& i) { i.buttonMask = 0; }, [](rtcproto::MouseEvent& e) { e.set_button_mask(0); }},
        {"capability mask", [](RDDirectionalInfo& i) { i.capabilityMask = 3; },
         [](rtcproto::MouseEvent& e) { e.set_capability_mask(3); }},
        {"proximity leaving", [](RDDirectionalInfo& i) { i.proximity = 2; },
         [](rtcproto::MouseEvent& e) { e.set_proximity(rtcproto::MouseEvent::PROXIMITY_LEAVING); }},
        {"unknown proximity", [](RDDirectionalInfo& i) { i.proximity = 3; }, [](rtcproto::MouseEvent&) {}},
        {"eraser", [](RDDirectionalInfo& i) { i.pointerType = 3; },
         [](rtcproto::MouseEvent& e) { e.set_tablet_pointer_type(rtcproto::MouseEvent::TABLET_POINTER_TYPE_ERASER); }},
        {"unknown pointer type", [](RDDirectionalInfo& i) { i.pointerType = 4; }, [](rtcproto::MouseEvent&) {}},
    };
    for (const Case& c : cases) {
        // A new info for each row keeps the field set by one row from leaking into the next.
        RDDirectionalInfo info;
        info.type = 1;
        c.set(info);
        rtcproto::MouseEvent pen = encoder_.EncodeMouse({1, 2}, 0, info, false);
        // Position and wheel are in every event of EncodeMouse, so they are removed to leave only
        // the device and pen fields for the comparison.
        pen.clear_x(), pen.clear_y(), pen.clear_position(), pen.clear_wheel_x(), pen.clear_wheel_y();
        rtcproto::MouseEvent expected;
        expected.set_device(rtcproto::MouseEvent::DEVICE_TABLET);
        c.expect(expected);
        // Comparing the serialised bytes also catches an extra field that no row names, and a
        // field set to its default when it should be absent.
        EXPECT_EQ(pen.SerializeAsString(), expected.SerializeAsString()) << c.name;
    }
}

TEST_F(MouseEncoderTest, DirectionalInfoIsLoggedAtTrace) {
    auto sink = std::make_shared<testing::CaptureSink>();
    logger_->SetSinks({sink});
    encoder_.EncodeMouse({1, 2}, 0, RDDirectionalInfo(), false);
    // At the logger's initial level the trace line must not reach the sink; the same call is
    // repeated after the rule lowers the level for this component.
    EXPECT_TRUE(sink->texts().empty());
    logger_->SetLevelRules({Logger::LevelRule("rtc_proto", "trace")});
    encoder_.EncodeMouse({1, 2}, 0, RDDirectionalInfo(), false);
    EXPECT_TRUE(sink->HasText("Sending Directional Info:" + RDDirectionalInfo().ToString()));
}

}  // namespace
}  // namespace vopa
