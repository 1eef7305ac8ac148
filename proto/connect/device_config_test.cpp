// Every scalar default of the device configuration: the contract with the
// service, read while a field is absent and restored by Clear.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <type_traits>

#include "proto/connect/service.pb.h"
#include "proto/frame_writer.h"
#include "proto/testing/test_label.h"

namespace vopa::connect {
namespace {

using Config = ConnectDeviceConfig;

// One row of the table: how to test, read and change a single field, and the default it must show.
// Values pass through double so that bools, enums, integers and floating-point fields fit one
// type; the numbers used here are exact in it, so the test can compare with plain equality.
struct DefaultCase {
    std::string label;
    std::function<bool(const Config&)> present;
    std::function<double(const Config&)> read;
    std::function<void(Config&)> change;  // to a value other than the default
    double expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DefaultCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DefaultCase& defaultCase, std::ostream* os) { *os << defaultCase.label; }

// Builds a row from a field's generated accessors. T is deduced from the getter and setter;
// type_identity_t keeps `expected` out of the deduction, so a plain 0 can stand for an unsigned or
// a double field. Without it the int literal and the accessor type would conflict and the call
// would not compile.
template <typename T>
DefaultCase Field(std::string label, bool (Config::*has)() const, T (Config::*get)() const, void (Config::*set)(T),
                  std::type_identity_t<T> expected) {
    T other{};
    if constexpr (std::is_same_v<T, bool>) {
        other = !expected;
    } else if constexpr (std::is_enum_v<T>) {
        // The number 1 must be declared in the enum and differ from the default. A choice whose
        // default is 1 would fail the EXPECT_NE in the test and needs a row with its own change
        // function.
        other = static_cast<T>(1);
    } else {
        // 3389 becomes 3390 and 0.0 becomes 1.0, so a field whose default is zero also gets a
        // value that differs from the unset one.
        other = expected + 1;
    }
    // The lambdas copy the member pointers and `other`, so the row stays usable after this call
    // has returned.
    return {std::move(label), [has](const Config& m) { return (m.*has)(); },
            [get](const Config& m) { return static_cast<double>((m.*get)()); },
            [set, other](Config& m) { (m.*set)(other); }, static_cast<double>(expected)};
}

// A row pins presence and value separately: an absent flag 6 has to read true while has_flag_6 is
// false. The watermark rows at the end are written out because Field takes members of Config
// itself. Const getters of an absent submessage return its default instance, so reading 1, 30 and
// 1 there creates no watermark.
const DefaultCase kDefaults[] = {
    Field("flag 2", &Config::has_flag_2, &Config::flag_2, &Config::set_flag_2, false),
    Field("value 3", &Config::has_value_3, &Config::value_3, &Config::set_value_3, 3389),
    Field("flag 4", &Config::has_flag_4, &Config::flag_4, &Config::set_flag_4, false),
    Field("value 5", &Config::has_value_5, &Config::value_5, &Config::set_value_5, 5900),
    Field("flag 6", &Config::has_flag_6, &Config::flag_6, &Config::set_flag_6, true),
    Field("flag 7", &Config::has_flag_7, &Config::flag_7, &Config::set_flag_7, true),
    Field("flag 8", &Config::has_flag_8, &Config::flag_8, &Config::set_flag_8, false),
    Field("flag 9", &Config::has_flag_9, &Config::flag_9, &Config::set_flag_9, true),
    Field("choice 11", &Config::has_choice_11, &Config::choice_11, &Config::set_choice_11, Config::CHOICE11_0),
    Field("flag 12", &Config::has_flag_12, &Config::flag_12, &Config::set_flag_12, false),
    Field("flag 13", &Config::has_flag_13, &Config::flag_13, &Config::set_flag_13, false),
    Field("value 14", &Config::has_value_14, &Config::value_14, &Config::set_value_14, 35384),
    Field("flag 15", &Config::has_flag_15, &Config::flag_15, &Config::set_flag_15, true),
    Field("flag 16", &Config::has_flag_16, &Config::flag_16, &Config::set_flag_16, true),
    Field("flag 17", &Config::has_flag_17, &Config::flag_17, &Config::set_flag_17, false),
    Field("flag 18", &Config::has_flag_18, &Config::flag_18, &Config::set_flag_18, true),
    Field("flag 19", &Config::has_flag_19, &Config::flag_19, &Config::set_flag_19, true),
    Field("flag 20", &Config::has_flag_20, &Config::flag_20, &Config::set_flag_20, true),
    Field("flag 21", &Config::has_flag_21, &Config::flag_21, &Config::set_flag_21, false),
    Field("flag 22", &Config::has_flag_22, &Config::flag_22, &Config::set_flag_22, true),
    Field("value 23", &Config::has_value_23, &Config::value_23, &Config::set_value_23, 35385),
    Field("value 24", &Config::has_value_24, &Config::value_24, &Config::set_value_24, 35485),
    Field("value 25", &Config::has_value_25, &Config::value_25, &Config::set_value_25, 0),
    Field("value 26", &Config::has_value_26, &Config::value_26, &Config::set_value_26, 0.0),
    Field("value 27", &Config::has_value_27, &Config::value_27, &Config::set_value_27, 0),
    Field("value 28", &Config::has_value_28, &Config::value_28, &Config::set_value_28, 0),
    Field("flag 30", &Config::has_flag_30, &Config::flag_30, &Config::set_flag_30, true),
    Field("flag 31", &Config::has_flag_31, &Config::flag_31, &Config::set_flag_31, false),
    Field("value 33", &Config::has_value_33, &Config::value_33, &Config::set_value_33, 0),
    Field("value 34", &Config::has_value_34, &Config::value_34, &Config::set_value_34, 0),
    Field("flag 35", &Config::has_flag_35, &Config::flag_35, &Config::set_flag_35, true),
    Field("flag 37", &Config::has_flag_37, &Config::flag_37, &Config::set_flag_37, true),
    Field("flag 38", &Config::has_flag_38, &Config::flag_38, &Config::set_flag_38, true),
    Field("flag 39", &Config::has_flag_39, &Config::flag_39, &Config::set_flag_39, false),
    Field("flag 41", &Config::has_flag_41, &Config::flag_41, &Config::set_flag_41, true),
    Field("choice 42", &Config::has_choice_42, &Config::choice_42, &Config::set_choice_42, Config::CHOICE42_0),
    Field("flag 43", &Config::has_flag_43, &Config::flag_43, &Config::set_flag_43, true),
    Field("choice 44", &Config::has_choice_44, &Config::choice_44, &Config::set_choice_44, Config::CHOICE44_0),
    Field("flag 45", &Config::has_flag_45, &Config::flag_45, &Config::set_flag_45, true),
    Field("choice 47", &Config::has_choice_47, &Config::choice_47, &Config::set_choice_47, Config::CHOICE47_0),
    Field("flag 48", &Config::has_flag_48, &Config::flag_48, &Config::set_flag_48, true),
    Field("flag 49", &Config::has_flag_49, &Config::flag_49, &Config::set_flag_49, true),
    // Nested values, read through an absent watermark.
    {"watermark value 3", [](const Config& m) { return m.watermark().has_value_3(); },
     [](const Config& m) { return static_cast<double>(m.watermark().value_3()); },
     [](Config& m) { m.mutable_watermark()->set_value_3(2.0f); }, 1.0},
    {"random strategy value 1", [](const Config& m) { return m.watermark().random_strategy().has_value_1(); },
     [](const Config& m) { return static_cast<double>(m.watermark().random_strategy().value_1()); },
     [](Config& m) { m.mutable_watermark()->mutable_random_strategy()->set_value_1(31); }, 30},
    {"random strategy value 2", [](const Config& m) { return m.watermark().random_strategy().has_value_2(); },
     [](const Config& m) { return static_cast<double>(m.watermark().random_strategy().value_2()); },
     [](Config& m) { m.mutable_watermark()->mutable_random_strategy()->set_value_2(2); }, 1},
};

// Runs one test per row, so a changed default fails under its own field and does not hide the rows
// after it.
class DeviceConfigDefaultTest : public testing::TestWithParam<DefaultCase> {};

// Takes one field through three states: absent, changed and sent through the wire format, then
// cleared. Clear comes last because it proves something once there is a changed value to undo.
TEST_P(DeviceConfigDefaultTest, AbsentReadsTheDefaultAndClearRestoresIt) {
    const DefaultCase& c = GetParam();
    Config config;
    ASSERT_TRUE(config.ParseFromString(""));
    EXPECT_FALSE(c.present(config));
    EXPECT_EQ(c.read(config), c.expected);

    c.change(config);
    EXPECT_TRUE(c.present(config));
    // Guards the row itself: if `change` wrote the default, the checks of the copy and of Clear
    // could pass without showing anything.
    EXPECT_NE(c.read(config), c.expected);
    Config copy;
    ASSERT_TRUE(copy.ParseFromString(proto::SerializeMessage(config).value()));
    // Compared with the changed message, as the row does not record which value `change` sets.
    EXPECT_EQ(c.read(copy), c.read(config));

    // Clear must put back declared defaults, not zeros: value 3 has to read 3389 again. A cleared
    // submessage may be kept for reuse, so the watermark's own fields have to be reset too.
    config.Clear();
    EXPECT_FALSE(c.present(config));
    EXPECT_EQ(c.read(config), c.expected);
    EXPECT_EQ(proto::SerializeMessage(config).value(), "");
}

INSTANTIATE_TEST_SUITE_P(Connect, DeviceConfigDefaultTest, testing::ValuesIn(kDefaults), proto::testing::LabelName());

}  // namespace
}  // namespace vopa::connect
