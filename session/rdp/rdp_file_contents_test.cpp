/*
 * Checks the text built for the RDP client in two ways. A parameterised test sets integers on a
 * fresh contact, splits the resulting text into a key-to-value map and looks up the expected keys
 * there, so line order plays no part. A second test fixes the shape instead: line count, line ends
 * and the position of particular lines.
 */
#include "session/rdp/rdp_file_contents.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/server_contact.h"

namespace vopa {
namespace {

// Splits at line feeds and drops them. A final line feed adds no empty entry, so the count alone
// cannot show whether the text ends in one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The settings in `ints` go onto a new contact and everything else keeps its default; `expected`
// names just the lines the case is about.
struct FileCase {
    const char* name;
    std::map<std::string, int32_t> ints;
    std::map<std::string, std::string> expected;  // key -> value
};

class RdpFileContentsTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(RdpFileContentsTest, LinesFollowTheRecord) {
    const auto contact = CreateServerContact(0);
    ASSERT_TRUE(contact);
    for (const auto& [key, value] : GetParam().ints) contact->SetInt(key, value);
    std::map<std::string, std::string> values;
    for (const auto& line : Lines(RdpFileContents(*contact, "127.0.0.1:40000"))) {
        const size_t colon = line.find(':', line.find(':') + 1);
        values[line.substr(0, colon + 1)] = line.substr(colon + 1);
    }
    // A key absent from the text reads as an empty string through operator[], so a missing line
    // fails against a value such as "0".
    for (const auto& [key, value] : GetParam().expected) EXPECT_EQ(values[key], value) << key;
}

// 0x8F is 0x80 plus the four low bits, and 0x80 alone leaves just font smoothing on. The last
// argument names the tests after `name`, which must therefore be unique and hold only characters a
// test name may have.
INSTANTIATE_TEST_SUITE_P(
    Records, RdpFileContentsTest,
    ::testing::Values(
        FileCase{"Windowed", {{"ServerStartInWindowType", 0}}, {{"Screen Mode Id:i:", "1"}, {"use multimon:i:", "0"}}},
        FileCase{"FullScreen", {{"ServerStartInWindowType", 1}}, {{"Screen Mode Id:i:", "2"}, {"use multimon:i:", "0"}}},
        FileCase{"AllDisplays", {{"ServerStartInWindowType", 2}}, {{"Screen Mode Id:i:", "2"}, {"use multimon:i:", "1"}}},
        FileCase{"AllPerformanceFlags",
                 {{"RdpPerformanceFlags", 0x8F}},
                 {{"disable themes:i:", "1"},
                  {"disable wallpaper:i:", "1"},
                  {"disable full window drag:i:", "1"},
                  {"disable menu anims:i:", "1"},
                  {"allow font smoothing:i:", "1"}}},
        FileCase{"FontSmoothingOnly",
                 {{"RdpPerformanceFlags", 0x80}},
                 {{"disable themes:i:", "0"},
                  {"disable wallpaper:i:", "0"},
                  {"disable full window drag:i:", "0"},
                  {"disable menu anims:i:", "0"},
                  {"allow font smoothing:i:", "1"}}},
        FileCase{"AudioRemote", {{"AudioPlaybackCode", 3}}, {{"audioMode:i:", "1"}}},
        FileCase{"AudioNone", {{"AudioPlaybackCode", 2}}, {{"audioMode:i:", "0"}}},
        FileCase{"AudioLocal", {{"AudioPlaybackCode", 0}}, {{"audioMode:i:", "2"}}},
        FileCase{"Depth1", {{"ColorDepthCode", 1}}, {{"session bpp:i:", "32"}}},
        FileCase{"Depth4", {{"ColorDepthCode", 4}}, {{"session bpp:i:", "32"}}},
        FileCase{"Depth5", {{"ColorDepthCode", 5}}, {{"session bpp:i:", "32"}}},
        FileCase{"Depth6", {{"ColorDepthCode", 6}}, {{"session bpp:i:", "32"}}},
        FileCase{"Depth2", {{"ColorDepthCode", 2}}, {{"session bpp:i:", "16"}}},
        FileCase{"Depth3", {{"ColorDepthCode", 3}}, {{"session bpp:i:", "24"}}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

TEST(RdpFileContentsShapeTest, TwentySevenLinesEachEndedByALineFeedThePasswordLineLastAndEmpty) {
    const auto contact = CreateServerContact(0);
    ASSERT_TRUE(contact);
    contact->SetUsername("alice");
    const std::string text = RdpFileContents(*contact, "127.0.0.1:40000");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = Lines(text);
    // Stops the test on a wrong count, because the lookups below index up to 26.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "alternate shell:s:");
    EXPECT_EQ(lines[24], "username:s:alice");  // no domain: the bare name
    EXPECT_EQ(lines[25], "full address:s:127.0.0.1:40000");
    EXPECT_EQ(lines[26], "password 51:b:");
}

}  // namespace
}  // namespace vopa
