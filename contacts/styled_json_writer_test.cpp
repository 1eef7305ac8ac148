/*
 * Checks the writer from three sides: the exact text, the value read back by ParseJson, and
 * acceptance by the external jq program. Small layout cases go through all three, while two full
 * records built in code are compared with golden files from the test data folder. jq must be
 * installed, because a test that cannot run it fails instead of being skipped.
 */
#include "contacts/styled_json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/strings/parse_json.h"
#include "platform/testing/run_program.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using platform::testing::ReadWholeFile;
using platform::testing::RunProgram;

// The build has to define VOPA_CONTACTS_TESTDATA as the folder of the golden files.
std::string Golden(const std::string& name) { return ReadWholeFile(std::string(VOPA_CONTACTS_TESTDATA) + "/" + name); }

// Starts from an explicit array value, so an empty list would give [] and not null.
Json::Value Array(std::vector<Json::Value> elements) {
    Json::Value array(Json::arrayValue);
    for (auto& element : elements) array.append(std::move(element));
    return array;
}

// Members are assigned by name, so a name given twice keeps the later value.
Json::Value Object(std::vector<std::pair<std::string, Json::Value>> members) {
    Json::Value object(Json::objectValue);
    for (auto& [name, value] : members) object[name] = std::move(value);
    return object;
}

// The text has to be the complete output, line end included. The three layout tests share each
// case, so a new one must also be valid JSON that parses back to an equal value.
struct LayoutCase {
    const char* label;
    Json::Value value;
    std::string text;
};
// Shows the label in failure messages in place of the raw contents.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.label; }

class StyledJsonWriterLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StyledJsonWriterLayoutTest, WritesTheExpectedText) {
    EXPECT_EQ(StyledJsonWriter().Write(GetParam().value), GetParam().text);
}

TEST_P(StyledJsonWriterLayoutTest, ReadsBackAsTheSameValue) {
    // Parses the expected text, not the writer's output, so this checks the case itself: a text
    // that lost part of the value fails here even if the writer produced the same.
    const auto parsed = ParseJson(GetParam().text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, GetParam().value);
}

TEST_P(StyledJsonWriterLayoutTest, IsValidForJq) {
    // The filter ignores its input, but jq must still parse it, so malformed text gives a nonzero
    // exit code. The constant true matters because of -e, under which a result of null or false,
    // both possible as whole values, would also count as failure.
    const auto result = RunProgram({"jq", "-e", "true"}, GetParam().text);
    ASSERT_TRUE(result.has_value()) << "jq did not run";
    EXPECT_EQ(result->exitCode, 0);
}

// With their quotes these are 34 and 33 bytes long. Together they make a line of 73 and fit, while
// twice the longer one makes 74, which no longer does.
const std::string k32(32, 'x');
const std::string k31(31, 'x');

// The byte order case separates several wrong sorts: "B" (0x42) precedes "_" (0x5F) and "a"
// (0x61), which a case-blind order would not give, and the name starting with 0xC3 comes last,
// where signed bytes would put it first. The flat array case holds an empty array and an empty
// object, since these do not force an array onto several lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, StyledJsonWriterLayoutTest,
    ::testing::Values(
        LayoutCase{"Null", Json::Value(), "null\n"},
        LayoutCase{"Integer", Json::Value(-42), "-42\n"},
        LayoutCase{"LargestUnsigned", Json::Value(UINT64_MAX), "18446744073709551615\n"},
        LayoutCase{"LargestNegative", Json::Value(INT64_MIN), "-9223372036854775808\n"},
        LayoutCase{"Real", Json::Value(29.97), "29.970\n"},
        LayoutCase{"Boolean", Json::Value(true), "true\n"},
        LayoutCase{"String", Json::Value("B\xC3\xBCro\n"), "\"B\xC3\xBCro\\n\"\n"},
        LayoutCase{"EmptyObject", Json::Value(Json::objectValue), "{}\n"},
        LayoutCase{"EmptyArray", Json::Value(Json::arrayValue), "[]\n"},
        LayoutCase{"MembersInByteOrder",
                   Object({{"b", 1}, {"\xC3\xA9", 2}, {"B", 3}, {"_", 4}, {"a", 5}, {"ab", 6}}),
                   "{\n   \"B\" : 3,\n   \"_\" : 4,\n   \"a\" : 5,\n   \"ab\" : 6,\n   \"b\" : 1,\n"
                   "   \"\xC3\xA9\" : 2\n}\n"},
        LayoutCase{"NamesAreQuotedLikeStrings", Object({{"say \"x\"\t", true}}),
                   "{\n   \"say \\\"x\\\"\\t\" : true\n}\n"},
        LayoutCase{"FlatArrayOnOneLine", Array({1, "a", Json::Value(), Json::Value(Json::arrayValue),
                                                Json::Value(Json::objectValue), 2.5, false}),
                   "[ 1, \"a\", null, [], {}, 2.50, false ]\n"},
        LayoutCase{"ArrayJustShortOfTheMargin", Array({k32, k31}),
                   "[ \"" + k32 + "\", \"" + k31 + "\" ]\n"},
        LayoutCase{"ArrayReachingTheMargin", Array({k32, k32}),
                   "[\n   \"" + k32 + "\",\n   \"" + k32 + "\"\n]\n"},
        LayoutCase{"TwentyFourDigitsReachTheMargin", Array(std::vector<Json::Value>(24, Json::Value(0))),
                   "[\n" + [] {
                       // 24 digits need 4 + 23 * 2 + 24 = 74 bytes, which reaches the margin, so
                       // each gets a line and the last has no comma.
                       std::string lines;
                       for (int i = 0; i < 23; ++i) lines += "   0,\n";
                       return lines + "   0\n]\n";
                   }()},
        LayoutCase{"TwentyThreeDigitsFit", Array(std::vector<Json::Value>(23, Json::Value(7))),
                   "[ " + [] {
                       // 23 digits need 4 + 22 * 2 + 23 = 71 bytes and stay on one line.
                       std::string items;
                       for (int i = 0; i < 22; ++i) items += "7, ";
                       return items + "7 ]\n";
                   }()},
        LayoutCase{"NestedObjects", Object({{"outer", Object({{"inner", Object({{"x", 1}})}, {"y", "z"}})}}),
                   "{\n"
                   "   \"outer\" : {\n"
                   "      \"inner\" : {\n"
                   "         \"x\" : 1\n"
                   "      },\n"
                   "      \"y\" : \"z\"\n"
                   "   }\n"
                   "}\n"},
        LayoutCase{"ArrayOfContainers",
                   Object({{"list", Array({Object({{"a", 1}, {"b", Array({1, 2})}}), Array({3}),
                                           Json::Value(Json::arrayValue), "s"})}}),
                   "{\n"
                   "   \"list\" : [\n"
                   "      {\n"
                   "         \"a\" : 1,\n"
                   "         \"b\" : [ 1, 2 ]\n"
                   "      },\n"
                   "      [ 3 ],\n"
                   "      [],\n"
                   "      \"s\"\n"
                   "   ]\n"
                   "}\n"},
        LayoutCase{"ObjectInsideARootArray", Array({Object({{"k", "v"}})}),
                   "[\n   {\n      \"k\" : \"v\"\n   }\n]\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A computer record as it would be filled in memory: members set in the
// record's own order, not in the order of the file.
Json::Value LabPcRecord() {
    // The result is compared byte for byte with lab_pc.vopa, so a change here needs the same
    // change there, and names such as "LockRemoteScren" must keep their spelling. MaxFrameRate is
    // 0.0 and not 0, because an integer would take another branch of FlatText.
    return Object({{"UniqueId", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                   {"TypeCode", 1},
                   {"DisplayName", "Lab PC"},
                   {"ConnectDisplayName", ""},
                   {"TcpHostName", ""},
                   {"TcpPort", 3389},
                   {"SettingsUpgrade", 0},
                   {"OSTypeCode", 0},
                   {"UsernameCode", ""},
                   {"OSVersion", ""},
                   {"ProtocolTypeCode", 0},
                   {"ConnectionTypeCode", 2},
                   {"ColorDepthCode", 2},
                   {"RdpPerformanceFlags", 133},
                   {"AudioPlaybackCode", 2},
                   {"WindowPerMonitor", false},
                   {"SelectedDisplayId", "primary"},
                   {"MaxFrameRate", 0.0},
                   {"ResolutionWidth", 1024},
                   {"ResolutionHeight", 768},
                   {"ServerStartInWindowType", 0},
                   {"Icon", ""},
                   {"SorvelId", ""},
                   {"KeyboardInputProfileId", ""},
                   {"RDGatewayUniqueId", ""},
                   {"RdpConsoleSession", false},
                   {"RdpDisableBitmapCaching", false},
                   {"RdpPrinterRedirection", true},
                   {"RdpDriveRedirection", false},
                   {"LockRemoteScren", false},
                   {"RdpDisableNLA", false},
                   {"ClipboardRedirection", true},
                   {"KeyboardAutomaticLocaleDetection", true},
                   {"MatchScreenResolution", false},
                   {"ChangeResolution", false},
                   {"RDPConnectionBarInFullscreen", true},
                   {"MouseCursorUpdates", true},
                   {"MacAddresses", Json::Value(Json::arrayValue)},
                   {"Tags", Json::Value(Json::arrayValue)},
                   {"UseInteractiveAuth", false},
                   {"MaxTargetBitrateBPS", 0},
                   {"NumberOfVirtualMonitors", 0},
                   {"UseVirtualMonitors", false},
                   {"UseStylusRemoting", true},
                   {"SupportsRtcV1", true},
                   {"SupportsRtcV2", true},
                   {"ColorQuality", ""},
                   {"VideoEncoderID", ""}});
}

// A record read from a file that held members of its own ("Comment",
// "Extra", "Weight"), with every kind of value the writer meets.
Json::Value StudioRecord() {
    // Covers both array layouts inside a record. The four addresses are 19 bytes each with quotes,
    // so they need 4 + 6 + 76 = 86 and go on separate lines; the two tags are 7 bytes each, since
    // the two-byte letter counts twice, and need only 4 + 2 + 14 = 20. Weight is a whole number
    // kept as a real, to show that it is not turned into an integer.
    return Object({{"UniqueId", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
                   {"Comment", "kept as it was"},
                   {"Extra", Object({{"zone", "Europe/Berlin"},
                                     {"owner", Object({{"since", 2021}, {"name", "Zo\xC3\xAB"}})},
                                     {"list", Array({1, 2.5, Json::Value(), Json::Value(Json::objectValue), "a\\b"})}})},
                   {"Weight", 30.0},
                   {"TypeCode", 1},
                   {"DisplayName", "B\xC3\xBCro \"Studio\" \xE2\x9C\x93"},
                   {"ConnectDisplayName", "Studio\t1\x01"},
                   {"TcpHostName", "studio.example"},
                   {"TcpPort", 35384},
                   {"SettingsUpgrade", 3},
                   {"OSTypeCode", 2},
                   {"UsernameCode", "u7"},
                   {"OSVersion", "14.4.1"},
                   {"ProtocolTypeCode", 2},
                   {"ConnectionTypeCode", 0},
                   {"ColorDepthCode", 4},
                   {"RdpPerformanceFlags", 0},
                   {"AudioPlaybackCode", 0},
                   {"WindowPerMonitor", true},
                   {"SelectedDisplayId", "all"},
                   {"MaxFrameRate", 29.97},
                   {"ResolutionWidth", 2560},
                   {"ResolutionHeight", 1440},
                   {"ServerStartInWindowType", 2},
                   {"Icon", "C:\\Icons\\studio.png"},
                   {"SorvelId", "a1b2c3d4"},
                   {"KeyboardInputProfileId", "3d2c1b0a-1111-4222-8333-944445555666"},
                   {"RDGatewayUniqueId", ""},
                   {"RdpConsoleSession", true},
                   {"RdpDisableBitmapCaching", true},
                   {"RdpPrinterRedirection", false},
                   {"RdpDriveRedirection", true},
                   {"LockRemoteScren", true},
                   {"RdpDisableNLA", true},
                   {"ClipboardRedirection", false},
                   {"KeyboardAutomaticLocaleDetection", false},
                   {"MatchScreenResolution", true},
                   {"ChangeResolution", true},
                   {"RDPConnectionBarInFullscreen", false},
                   {"MouseCursorUpdates", false},
                   {"MacAddresses",
                    Array({"00:1a:2b:3c:4d:5e", "00:1a:2b:3c:4d:5f", "02:42:ac:11:00:02", "f0:18:98:00:00:01"})},
                   {"Tags", Array({"audio", "B\xC3\xBCro"})},
                   {"UseInteractiveAuth", true},
                   {"MaxTargetBitrateBPS", 25000000},
                   {"NumberOfVirtualMonitors", 2},
                   {"UseVirtualMonitors", true},
                   {"UseStylusRemoting", false},
                   {"SupportsRtcV1", false},
                   {"SupportsRtcV2", true},
                   {"ColorQuality", "444_8bit"},
                   {"VideoEncoderID", "av1"}});
}

// Holds a function and not a value, so the record is built when a test asks for it.
struct GoldenCase {
    const char* label;
    Json::Value (*record)();
    const char* file;
};
void PrintTo(const GoldenCase& c, std::ostream* out) { *out << c.label; }

class StyledJsonWriterGoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(StyledJsonWriterGoldenTest, WritesTheComputerFileText) {
    const std::string golden = Golden(GetParam().file);
    // Stops with a plain failure when nothing was read, before a long comparison against an empty
    // text.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(StyledJsonWriter().Write(GetParam().record()), golden);
}

TEST_P(StyledJsonWriterGoldenTest, RewritesAReadFileUnchanged) {
    const std::string golden = Golden(GetParam().file);
    const auto parsed = ParseJson(golden);
    ASSERT_TRUE(parsed.has_value());
    // Comparing the parsed value first tells a reading fault from a writing fault: if this passes
    // and the next check fails, the writer is the cause.
    EXPECT_EQ(*parsed, GetParam().record());
    EXPECT_EQ(StyledJsonWriter().Write(*parsed), golden);
}

TEST_P(StyledJsonWriterGoldenTest, GoldenFileIsValidForJq) {
    // Checks the golden file alone, without the writer. With -e a false result gives a nonzero
    // exit code, so the filter acts as the assertion.
    const auto result = RunProgram(
        {"jq", "-e", "type == \"object\" and .TypeCode == 1",
         std::string(VOPA_CONTACTS_TESTDATA) + "/" + GetParam().file});
    ASSERT_TRUE(result.has_value()) << "jq did not run";
    EXPECT_EQ(result->exitCode, 0);
}

// The labels become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Files, StyledJsonWriterGoldenTest,
                         ::testing::Values(GoldenCase{"NewLabPc", &LabPcRecord, "lab_pc.vopa"},
                                           GoldenCase{"StudioWithMembersOfItsOwn", &StudioRecord, "studio.vopa"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StyledJsonWriterTest, NewRecordHasTheFortyEightMembersAndNoSecrets) {
    // Inside the last parentheses the pipe binds more loosely than "or", so "not" applies to the
    // whole group: the filter is true only when all three names are absent.
    const auto result = RunProgram(
        {"jq", "-e", "(keys | length) == 48 and (has(\"Username\") or has(\"Password\") or has(\"Domain\") | not)"},
        StyledJsonWriter().Write(LabPcRecord()));
    ASSERT_TRUE(result.has_value()) << "jq did not run";
    EXPECT_EQ(result->exitCode, 0);
}

TEST(StyledJsonWriterTest, JqReadsTheSameTextsAndNumbers) {
    // With -j jq prints strings unquoted and adds no line ends, so the five values and the bars
    // between them join into one text. Quotes, tab, control byte and backslashes must therefore
    // come out as they were before escaping.
    const auto result = RunProgram({"jq", "-j",
                                    ".DisplayName, \"|\", .ConnectDisplayName, \"|\", .Icon, "
                                    "\"|\", .MaxFrameRate, \"|\", .Weight"},
                                   StyledJsonWriter().Write(StudioRecord()));
    ASSERT_TRUE(result.has_value()) << "jq did not run";
    ASSERT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->output, "B\xC3\xBCro \"Studio\" \xE2\x9C\x93|Studio\t1\x01|C:\\Icons\\studio.png|29.97|30");
}

}  // namespace
}  // namespace vopa
