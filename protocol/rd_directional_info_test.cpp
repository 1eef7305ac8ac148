/*
 * Pins the exact log text of the pen and tablet record. A default record and two builder functions
 * supply the inputs, and one parameterised test compares each with its full expected line, so a
 * change of wording, field order or number format fails here.
 */
#include "protocol/rd_directional_info.h"

#include <fmt/ostream.h>
#include <gtest/gtest.h>

namespace vopa {
namespace {

struct TextCase {
    RDDirectionalInfo info;
    const char* text;
};

// Reports one tilt value and one table coordinate. The expected text prints such a group whole,
// its absent members as 1.7976931348623157e+308; NA is for a group with nothing reported.
RDDirectionalInfo Pen() {
    RDDirectionalInfo info;
    info.type = 1;
    info.tilt = {0.5, RDDirectionalInfo::kAbsent};
    info.tableLocation = {RDDirectionalInfo::kAbsent, RDDirectionalInfo::kAbsent, 3};
    info.pressure = 0.25;
    info.rotation = 90;
    info.deviceId = 7;
    info.buttonMask = 0x1A;
    info.capabilityMask = 0xFF;
    info.proximity = 1;
    info.pointerType = 3;
    return info;
}

// Type 5 is neither mouse nor tablet and reads Unknown. Device 0 and button mask 0 must print as
// 0, since -1 is their absent value.
RDDirectionalInfo Odd() {
    RDDirectionalInfo info;
    info.type = 5;
    info.proximity = 2;
    info.pointerType = 2;
    info.deviceId = 0;
    info.buttonMask = 0;
    return info;
}

class RDDirectionalInfoTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RDDirectionalInfoTextTest, WritesEachFieldOrNA) {
    EXPECT_EQ(GetParam().info.ToString(), GetParam().text);
    EXPECT_EQ(fmt::format("{}", fmt::streamed(GetParam().info)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RDDirectionalInfoTextTest,
    ::testing::Values(TextCase{RDDirectionalInfo{},
                               "Type:Mouse Tilt:(NA) TableLoc:(NA) Pressure:NA Rotation:NA DeviceID:NA ButtonMask:NA "
                               "CapMask:NA Proximity:Unknown TablePointerType:Unknown"},
                      TextCase{Pen(),
                               "Type:Tablet Tilt:(x:0.5,y:1.7976931348623157e+308) "
                               "TableLoc:(x:1.7976931348623157e+308,y:1.7976931348623157e+308,z:3) Pressure:0.25 "
                               "Rotation:90 DeviceID:7 ButtonMask:1a CapMask:ff Proximity:Entering "
                               "TablePointerType:Eraser"},
                      TextCase{Odd(),
                               "Type:Unknown Tilt:(NA) TableLoc:(NA) Pressure:NA Rotation:NA DeviceID:0 ButtonMask:0 "
                               "CapMask:NA Proximity:Leaving TablePointerType:Cursor"}));

}  // namespace
}  // namespace vopa
