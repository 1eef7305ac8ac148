/*
 * Checks the name lookup code by code, including the two enum members without a name and integers
 * outside the enum.
 */
#include "media/pixel_format.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

TEST(PixelFormatNameTest, NamesEachCodeAndUnknownForTheRest) {
    const struct {
        int32_t code;
        // A std::string makes EXPECT_EQ compare text; two const char* would be compared by
        // address.
        std::string name;
    } cases[] = {
        {10, "32BitRGBA"}, {11, "32BitBGRA"}, {14, "I420"},    {15, "NV12"},      {16, "I444"},
        {17, "I44410bit"}, {18, "I42010bit"}, {19, "Unknown"}, {20, "I44412bit"}, {22, "Unknown"},
        {0, "Unknown"},    {12, "Unknown"},   {21, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(PixelFormatName(static_cast<PixelFormat>(code)), name) << code;
    }
}

}  // namespace
}  // namespace vopa
