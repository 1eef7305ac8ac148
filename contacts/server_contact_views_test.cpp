/*
 * Checks the readable views of a contact record by storing raw values and comparing what the views
 * return. Table-driven tests cover the listed codes, their neighbours just outside the range and
 * negative values, since stored codes may be anything. The colour quality tests go further and
 * follow a code through its stored name and back, because the name is the only form that is kept.
 */
#include "contacts/server_contact_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/color_quality.h"
#include "contacts/contact_keys.h"
#include "contacts/server_contact_codes.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

class ServerContactViewsTest : public ::testing::Test {
protected:
    // Members are constructed in the order of declaration, so the temporary folders exist before
    // the record and are destroyed after it.
    platform::testing::TempConfigFolders folders_;
    ServerContact contact_;
};

TEST_F(ServerContactViewsTest, ANewRecordIsUnknownEverywhere) {
    EXPECT_EQ(GetProtocolType(contact_), protocol_type::kUnknown);
    EXPECT_EQ(ProtocolTypeName(contact_), "Unknown");
    EXPECT_EQ(ConnectionStatusText(contact_), "Unknown");
    EXPECT_EQ(OSTypeName(contact_), "Unknown");
    EXPECT_EQ(GetColorQuality(contact_), 0);
    EXPECT_EQ(GetMaxFrameRate(contact_), 0.0);
    EXPECT_TRUE(GetMacAddresses(contact_).empty());
}

TEST_F(ServerContactViewsTest, ProtocolCodesAndNames) {
    const std::vector<std::tuple<int32_t, int32_t, std::string>> cases = {
        {0, 0, "RDP"}, {1, 1, "VNC"}, {2, 2, "Corran"}, {3, 3, "Unknown"}, {9, 3, "Unknown"}, {-1, 3, "Unknown"},
    };
    // Both functions are checked with the same stored code, so they cannot drift apart: 9 and -1
    // must give type 3 and also the name "Unknown".
    for (const auto& [stored, type, name] : cases) {
        SCOPED_TRACE(stored);
        contact_.SetInt(keys::kProtocolTypeCode, stored);
        EXPECT_EQ(GetProtocolType(contact_), type);
        EXPECT_EQ(ProtocolTypeName(contact_), name);
    }
}

TEST_F(ServerContactViewsTest, AMissingProtocolIsUnknown) {
    // A bare base record, unlike the ServerContact of the fixture, holds no protocol code. Its
    // missing frame rate comes through GetMaxFrameRate unchanged as -2147483648.0, where a new
    // ServerContact gives 0.0, so callers that take base records must expect the negative value.
    const SerializableContact plain;
    EXPECT_EQ(GetProtocolType(plain), protocol_type::kUnknown);
    EXPECT_EQ(GetMaxFrameRate(plain), -2147483648.0);
}

TEST_F(ServerContactViewsTest, OnlyCloudComputersHavePresence) {
    // The rows with connection 0 and 2 set the flag to true on purpose: they show that the
    // connection type is decisive and the flag alone never gives "Online".
    const std::vector<std::tuple<int32_t, bool, std::string>> cases = {
        {1, true, "Online"}, {1, false, "Offline"}, {0, true, "Unknown"}, {2, true, "Unknown"}, {5, false, "Unknown"},
    };
    for (const auto& [connection, online, text] : cases) {
        contact_.SetInt(keys::kConnectionTypeCode, connection);
        contact_.SetBool(keys::kIsOnline, online);
        EXPECT_EQ(ConnectionStatusText(contact_), text) << connection << " " << online;
    }
}

TEST_F(ServerContactViewsTest, SystemNames) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {1, "Windows"}, {2, "Mac"}, {0, "Unknown"}, {7, "Unknown"}};
    for (const auto& [os, name] : cases) {
        contact_.SetInt(keys::kOSTypeCode, os);
        EXPECT_EQ(OSTypeName(contact_), name) << os;
    }
}

TEST_F(ServerContactViewsTest, ColourDepthsAndAudioModesOutsideTheirTablesMapToTheirFallbacks) {
    // The values 0 and 7 lie just outside the accepted range of 1 to 6 and both read as 0.
    const std::vector<std::pair<int32_t, int32_t>> depths = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                             {5, 5}, {6, 6}, {7, 0}, {9, 0}, {-1, 0}};
    for (const auto& [stored, read] : depths) {
        contact_.SetInt(keys::kColorDepthCode, stored);
        EXPECT_EQ(GetColorDepth(contact_), read) << stored;
    }
    // The fallback for audio is 2, not 0, because 0 is a valid mode of its own; 4, 9 and -1 all
    // read as 2.
    const std::vector<std::pair<int32_t, int32_t>> audio = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {9, 2}, {-1, 2}};
    for (const auto& [stored, read] : audio) {
        contact_.SetInt(keys::kAudioPlaybackCode, stored);
        EXPECT_EQ(GetAudioPlayback(contact_), read) << stored;
    }
}

TEST_F(ServerContactViewsTest, MalformedMacAddressesAreSkipped) {
    // Groups of one digit are accepted, so "FF 0 1 2 3 4" is an address, while the text with five
    // groups is dropped. The two that remain keep their order.
    contact_.SetStringList(keys::kMacAddresses,
                           {"00 1A 2B 3C 4D 5E", "not an address", "01 02 03 04 05", "FF 0 1 2 3 4"});
    const std::vector<MacAddress> expected = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {0xFF, 0, 1, 2, 3, 4}};
    EXPECT_EQ(GetMacAddresses(contact_), expected);
}

TEST_F(ServerContactViewsTest, TheFrameRateIsReadAsADouble) {
    // The comparison is exact, so a detour through float or an integer would fail: 29.97 has no
    // exact float form.
    contact_.SetDouble(keys::kMaxFrameRate, 29.97);
    EXPECT_EQ(GetMaxFrameRate(contact_), 29.97);
}

TEST_F(ServerContactViewsTest, EveryModeNameOfTheTableReadsAsItsCode) {
    // Names as files have always held them; "444_10bit" was written for both
    // 17 and 20 and reads as 17.
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"420_8bit", 14}, {"444_8bit", 16}, {"420_10bit", 18}, {"444_10bit", 17},
        {"", 0},          {"444_10BIT", 0}, {"unknown", 0},
    };
    for (const auto& [name, code] : cases) {
        // Names must match exactly: "444_10BIT" differs only in case from a known name and still
        // reads as 0.
        contact_.SetString(keys::kColorQuality, name);
        EXPECT_EQ(GetColorQuality(contact_), code) << name;
    }
}

TEST_F(ServerContactViewsTest, EveryChosenModeSurvivesItsStoredName) {
    for (const auto& mode : ColorQualityModes()) {
        SCOPED_TRACE(mode.code);
        SetColorQuality(contact_, mode.code);
        // What a save writes and the next load reads is the stored name alone.
        ServerContact reloaded;
        reloaded.SetString(keys::kColorQuality, contact_.GetString(keys::kColorQuality));
        // Fails if two modes of the table share a name, since the name could then lead back to
        // only one of the codes.
        EXPECT_EQ(GetColorQuality(reloaded), mode.code);
    }
    // Code 20 needs a name of its own: stored as "444_10bit" it would come back as 17.
    SetColorQuality(contact_, 20);
    EXPECT_EQ(GetColorQuality(contact_), 20);
    EXPECT_NE(contact_.GetString(keys::kColorQuality), "444_10bit");
}

TEST_F(ServerContactViewsTest, ACodeOfNoModeStoresTheEmptyName) {
    // Starts from a valid mode, so the empty text below proves that the old name was overwritten
    // and not merely left unset.
    SetColorQuality(contact_, 16);
    EXPECT_TRUE(SetColorQuality(contact_, 15));
    EXPECT_EQ(contact_.GetString(keys::kColorQuality), "");
    EXPECT_EQ(GetColorQuality(contact_), 0);
}

}  // namespace
}  // namespace vopa
