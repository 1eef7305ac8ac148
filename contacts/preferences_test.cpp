#include "contacts/preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/streams/base64.h"
#include "base/testing/instance_capture.h"
#include "base/testing/temp_settings_folders.h"
#include "contacts/client_monitor_config.h"
#include "contacts/preference_keys.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

using namespace std::string_literals;
using platform::RegistryValue;
using platform::RegistryValueType;
namespace keys = preference_keys;

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

// An account token whose payload names `jti`, so that its id is stable.
std::string Token(const std::string& jti) {
    return "h." + Base64Encode("{\"jti\":\"" + jti + "\"}") + ".s";
}

SignedInAccounts Accounts(const std::vector<std::string>& emails) {
    std::vector<SignedInAccount> entries;
    for (std::size_t i = 0; i < emails.size(); ++i) {
        entries.emplace_back(emails[i], Token("id-" + std::to_string(i)), "", "", "", "", TimeVal{});
    }
    return SignedInAccounts(std::move(entries));
}

class PreferencesTest : public ::testing::Test {
protected:
    // The same key as another program sees it, spelled in another case.
    static platform::RegistryKey RawKey() {
        platform::RegistryKey key;
        EXPECT_EQ(platform::RegistryKey::Root(platform::RegistryRoot::CurrentUser)
                      .CreateSubKey("Software\\Vopa Desktop\\Client", &key),
                  platform::RegistryResult::Ok);
        return key;
    }
    static RegistryValue Raw(const std::string& name) {
        RegistryValue value;
        EXPECT_EQ(RawKey().QueryValue(name, &value), platform::RegistryResult::Ok) << name;
        return value;
    }

    testing::TempSettingsFolders folders_;
    testing::InstanceCapture log_;
    Preferences preferences_;
};

struct DefaultCase {
    const char* label;
    std::function<std::string(Preferences&)> read;
    std::string expected;
};
void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.label; }

class PreferencesDefaultTest : public PreferencesTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(PreferencesDefaultTest, AnEmptyStoreReadsTheDefaultQuietly) {
    EXPECT_EQ(GetParam().read(preferences_), GetParam().expected);
    EXPECT_TRUE(log_.entries().empty());
}

std::string Text(bool flag) { return flag ? "true" : "false"; }

INSTANTIATE_TEST_SUITE_P(
    Keys, PreferencesDefaultTest,
    ::testing::Values(
        DefaultCase{"AuthTokens", [](Preferences& p) { return std::to_string(p.GetAuthTokens().entries().size()); },
                    "0"},
        DefaultCase{"AccountEmail", [](Preferences& p) { return p.GetAccountEmail(); }, ""},
        DefaultCase{"ConnectIdentity",
                    [](Preferences& p) {
                        std::string certificate = "stale", key = "stale";
                        const bool found = p.GetConnectIdentity(&certificate, &key);
                        return Text(found) + "/" + certificate + "/" + key;
                    },
                    "false//"},
        DefaultCase{"ShouldShowStatusBar", [](Preferences& p) { return Text(p.ShouldShowStatusBar()); }, "true"},
        DefaultCase{"ShouldUseSoftwareRenderer", [](Preferences& p) { return Text(p.ShouldUseSoftwareRenderer()); },
                    "false"},
        DefaultCase{"LowLatencyAudio", [](Preferences& p) { return Text(p.GetLowLatencyAudio()); }, "false"},
        DefaultCase{"ProxyType", [](Preferences& p) { return std::to_string(p.GetProxyType()); }, "0"},
        DefaultCase{"ProxyAddress", [](Preferences& p) { return p.GetProxyAddress(); }, ""},
        DefaultCase{"ProxyUsername", [](Preferences& p) { return p.GetProxyUsername(); }, ""},
        DefaultCase{"ProxyPassword", [](Preferences& p) { return p.GetProxyPassword(); }, ""},
        DefaultCase{"UpdateType", [](Preferences& p) { return std::to_string(p.GetUpdateType()); }, "0"},
        DefaultCase{"StatsDisplayLevel", [](Preferences& p) { return std::to_string(p.GetStatsDisplayLevel()); },
                    "0"},
        DefaultCase{"ServerListViewMode", [](Preferences& p) { return std::to_string(p.GetServerListViewMode()); },
                    "0"},
        DefaultCase{"CrashReporterId", [](Preferences& p) { return p.GetCrashReporterId(); }, ""},
        DefaultCase{"InputProfiles", [](Preferences& p) { return p.GetInputProfilesBlob(); }, ""},
        DefaultCase{"MonitorConfigs",
                    [](Preferences& p) { return std::to_string(p.GetMonitorConfigs(kId).connections_size()); }, "0"},
        DefaultCase{"IconResizeSlider",
                    [](Preferences& p) {
                        return std::to_string(p.GetDword(keys::kIconResizeSlider, keys::kIconResizeSliderDefault));
                    },
                    "50"},
        DefaultCase{"ShouldSaveCredential",
                    [](Preferences& p) {
                        return std::to_string(p.GetDword(keys::kShouldSaveCredential, keys::kFlagAbsent));
                    },
                    "4294967295"}),
    [](const auto& info) { return std::string(info.param.label); });

struct StoredCase {
    const char* label;
    const char* name;
    RegistryValue stored;
    std::function<std::string(Preferences&)> read;
    std::string expected;
};
void PrintTo(const StoredCase& c, std::ostream* out) { *out << c.label; }

class PreferencesStoredValueTest : public PreferencesTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(PreferencesStoredValueTest, ReadsAsTheOwnerExpects) {
    ASSERT_EQ(RawKey().SetValue(GetParam().name, GetParam().stored), platform::RegistryResult::Ok);
    EXPECT_EQ(GetParam().read(preferences_), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, PreferencesStoredValueTest,
    ::testing::Values(
        StoredCase{"ProxyTypeOutOfRange", "ProxyType", RegistryValue::Dword(7),
                   [](Preferences& p) { return std::to_string(p.GetProxyType()); }, "0"},
        StoredCase{"ProxyTypeSocks", "ProxyType", RegistryValue::Dword(3),
                   [](Preferences& p) { return std::to_string(p.GetProxyType()); }, "3"},
        StoredCase{"StatusBarZero", "ShouldShowStatusBar", RegistryValue::Dword(0),
                   [](Preferences& p) { return Text(p.ShouldShowStatusBar()); }, "false"},
        StoredCase{"StatusBarFive", "ShouldShowStatusBar", RegistryValue::Dword(5),
                   [](Preferences& p) { return Text(p.ShouldShowStatusBar()); }, "true"},
        StoredCase{"SoftwareRendererTwo", "ShouldUseSoftwareRenderer", RegistryValue::Dword(2),
                   [](Preferences& p) { return Text(p.ShouldUseSoftwareRenderer()); }, "false"},
        StoredCase{"LowLatencyAudioOne", "LowLatencyAudio", RegistryValue::Dword(1),
                   [](Preferences& p) { return Text(p.GetLowLatencyAudio()); }, "true"},
        StoredCase{"UpdateTypeAsText", "UpdateType", RegistryValue::String("1"s + '\0'),
                   [](Preferences& p) { return std::to_string(p.GetUpdateType()); }, "0"},
        StoredCase{"StatusBarAsBinaryZero", "ShouldShowStatusBar", RegistryValue::Binary("\0\0\0\0"s),
                   [](Preferences& p) { return Text(p.ShouldShowStatusBar()); }, "true"},
        StoredCase{"ProxyAddressAsNumber", "ProxyAddress", RegistryValue::Dword(1),
                   [](Preferences& p) { return p.GetProxyAddress(); }, ""},
        StoredCase{"ProxyAddressAsExpandString", "ProxyAddress", RegistryValue::ExpandString("%HOST%:8080"),
                   [](Preferences& p) { return p.GetProxyAddress(); }, ""},
        StoredCase{"ProxyAddressWithoutTerminator", "ProxyAddress", RegistryValue::String("[::1]:3128"),
                   [](Preferences& p) { return p.GetProxyAddress(); }, "[::1]:3128"},
        StoredCase{"ProxyPasswordInTheClear", "ProxyPassword", RegistryValue::String("hunter2"),
                   [](Preferences& p) { return p.GetProxyPassword(); }, ""},
        StoredCase{"InputProfilesAsBinary", "InputProfiles", RegistryValue::Binary("\x01\x08"),
                   [](Preferences& p) { return p.GetInputProfilesBlob(); }, ""},
        StoredCase{"InputProfilesNotBase64", "InputProfiles", RegistryValue::String("not base64!"),
                   [](Preferences& p) { return p.GetInputProfilesBlob(); }, ""},
        StoredCase{"CrashReporterId", "CrashReporterId", RegistryValue::String("id-1"s + '\0'),
                   [](Preferences& p) { return p.GetCrashReporterId(); }, "id-1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PreferencesTest, SettersStoreTheTypesTheReadersExpect) {
    preferences_.SetString("Text", "Zürich");
    preferences_.SetString("Cut", "ab\0cd"s);
    preferences_.SetDword(keys::kIconResizeSlider, 75);
    preferences_.SetBool(keys::kShouldSaveCredential, true);
    preferences_.SetShouldShowStatusBar(false);
    preferences_.SetStatsDisplayLevel(1);
    preferences_.SetProxyAddress("proxy.example:3128");
    preferences_.SetProxyUsername("user");
    preferences_.SetBlob(keys::kInputProfiles, "\x02\x08\x01"s);

    EXPECT_EQ(Raw("Text"), RegistryValue::String("Zürich"s + '\0'));
    EXPECT_EQ(Raw("Cut"), RegistryValue::String("ab"s + '\0'));
    EXPECT_EQ(Raw("IconResizeSlider"), RegistryValue::Dword(75));
    EXPECT_EQ(Raw("ShouldSaveCredential"), RegistryValue::Dword(1));
    EXPECT_EQ(Raw("ShouldShowStatusBar"), RegistryValue::Dword(0));
    EXPECT_EQ(Raw("StatsDisplayLevel"), RegistryValue::Dword(1));
    EXPECT_EQ(Raw("InputProfiles"), RegistryValue::String(Base64Encode("\x02\x08\x01"s) + '\0'));

    // A second object reads the registry afresh.
    Preferences other;
    EXPECT_EQ(other.GetString("text", "default"), "Zürich");
    EXPECT_EQ(other.GetString("Cut", "default"), "ab");
    EXPECT_EQ(other.GetDword("IconResizeSlider", 50), 75u);
    EXPECT_EQ(other.GetDword("ShouldSaveCredential", keys::kFlagAbsent), 1u);
    EXPECT_FALSE(other.ShouldShowStatusBar());
    EXPECT_EQ(other.GetStatsDisplayLevel(), 1u);
    EXPECT_EQ(other.GetProxyAddress(), "proxy.example:3128");
    EXPECT_EQ(other.GetProxyUsername(), "user");
    EXPECT_EQ(other.GetInputProfilesBlob(), "\x02\x08\x01"s);
}

TEST_F(PreferencesTest, SecretsAreStoredProtected) {
    preferences_.SetProxyPassword("Pr0xy-Pässwort");
    preferences_.SetAuthTokens(Accounts({"a@example.com"}));
    preferences_.SetConnectIdentity("certificate-der", "private-key-pem");

    for (const char* name : {"ProxyPassword", "AuthTokens", "ConnectIdentityCert", "ConnectIdentityKey"}) {
        const RegistryValue stored = Raw(name);
        EXPECT_EQ(stored.type, RegistryValueType::Binary) << name;
        EXPECT_EQ(stored.data.find("Pr0xy"), std::string::npos) << name;
        EXPECT_EQ(stored.data.find("a@example.com"), std::string::npos) << name;
        EXPECT_EQ(stored.data.find(Base64Encode("private-key-pem")), std::string::npos) << name;
    }
    EXPECT_EQ(Preferences().GetProxyPassword(), "Pr0xy-Pässwort");
}

TEST_F(PreferencesTest, BlobsKeepEveryByteAndFallBackToTheDefaultOnlyWhenAbsent) {
    const std::string bytes = "\0\x01\xff\0"s;
    preferences_.SetBlob("Blob", bytes);
    EXPECT_EQ(preferences_.GetBlob("Blob", ""), bytes);

    EXPECT_EQ(preferences_.GetBlob("Absent", Base64Encode("fallback")), "fallback");
    preferences_.SetBlob("Empty", "");
    EXPECT_EQ(preferences_.GetBlob("Empty", Base64Encode("fallback")), "");

    preferences_.DeleteValue("Blob");
    EXPECT_EQ(preferences_.GetBlob("Blob", ""), "");
}

TEST_F(PreferencesTest, AccountsRoundTripAndUnreadableTextReadsAsNoAccounts) {
    const auto accounts = Accounts({"", "a@example.com"});
    preferences_.SetAuthTokens(accounts);
    EXPECT_EQ(preferences_.GetAuthTokens(), accounts);

    RegistryValue damaged = Raw("AuthTokens");
    damaged.data[damaged.data.size() / 2] ^= 0x01;
    ASSERT_EQ(RawKey().SetValue("AuthTokens", damaged), platform::RegistryResult::Ok);
    EXPECT_TRUE(preferences_.GetAuthTokens().entries().empty());
    EXPECT_EQ(preferences_.GetAccountEmail(), "");
}

TEST_F(PreferencesTest, AccountEmailFollowsTheStoredAccounts) {
    preferences_.SetAuthTokens(Accounts({"", "a@example.com", "b@example.com"}));
    EXPECT_EQ(preferences_.GetAccountEmail(), "a@example.com");

    // Signing in with another account in the same process.
    preferences_.SetAuthTokens(Accounts({"c@example.com", "a@example.com"}));
    EXPECT_EQ(preferences_.GetAccountEmail(), "c@example.com");

    // Another process signs out.
    Preferences().SetAuthTokens(SignedInAccounts());
    EXPECT_EQ(preferences_.GetAccountEmail(), "");
}

TEST_F(PreferencesTest, ConnectIdentityNeedsBothParts) {
    std::string certificate, key;
    preferences_.SetConnectIdentity("\x30\x82\0\x01"s, "");
    EXPECT_FALSE(preferences_.GetConnectIdentity(&certificate, &key));
    EXPECT_EQ(certificate, "\x30\x82\0\x01"s);
    EXPECT_EQ(key, "");

    preferences_.SetConnectIdentity("\x30\x82\0\x01"s, "-----BEGIN PRIVATE KEY-----");
    EXPECT_TRUE(preferences_.GetConnectIdentity(&certificate, &key));
    EXPECT_EQ(certificate, "\x30\x82\0\x01"s);
    EXPECT_EQ(key, "-----BEGIN PRIVATE KEY-----");
}

TEST_F(PreferencesTest, MonitorLayoutsAreBlobsUnderTheComputersName) {
    client::RemoteMonitorConfig monitor;
    monitor.set_monitor_id("A");
    client::ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, ClientMonitorConfig::kWindowPerMonitorModeId, "A", {monitor});
    preferences_.SetBlob(MonitorConfigStore::ValueName(kId), ClientMonitorConfig::Serialize(layouts));
    EXPECT_EQ(preferences_.GetMonitorConfigs(kId).SerializeAsString(), layouts.SerializeAsString());

    preferences_.DeleteMonitorConfigs(kId);
    RegistryValue gone;
    EXPECT_EQ(RawKey().QueryValue("Monitor-Config-"s + kId, &gone), platform::RegistryResult::NotFound);
    EXPECT_TRUE(log_.entries().empty());
}

TEST_F(PreferencesTest, SavedMonitorLayoutsAreTheSerializedBlobUnderTheComputersName) {
    client::RemoteMonitorConfig monitor;
    monitor.set_monitor_id("B");
    monitor.set_local_screen("1");
    client::ConnectionMonitorConfigs layouts;
    ClientMonitorConfig::SetConnection(layouts, ClientMonitorConfig::kWindowAllMonitorsModeId, "all", {monitor});
    preferences_.SetMonitorConfigs(kId, layouts);

    EXPECT_EQ(Raw("Monitor-Config-"s + kId),
              RegistryValue::String(Base64Encode(ClientMonitorConfig::Serialize(layouts)) + '\0'));
    EXPECT_EQ(preferences_.GetMonitorConfigs(kId).SerializeAsString(), layouts.SerializeAsString());
}

TEST_F(PreferencesTest, ALayoutBlobCutShortIsReportedOnPrefs) {
    preferences_.SetBlob(MonitorConfigStore::ValueName(kId), "\x10\x0a\x02"s);
    EXPECT_EQ(preferences_.GetMonitorConfigs(kId).connections_size(), 0);
    const auto entries = log_.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].component, "prefs");
    EXPECT_EQ(entries[0].level, 60);
    EXPECT_EQ(entries[0].text, "Could not deserialized config");
}

TEST(PreferencesUnopenedTest, ReadsGiveDefaultsAndWritesAreLost) {
    platform::testing::TempConfigFolders folders;
    std::filesystem::create_directories(folders.configHome());
    std::ofstream(folders.userFolder()) << "a file where the folder belongs";

    Preferences preferences;
    preferences.SetDword(keys::kUpdateType, 1);
    preferences.SetProxyAddress("proxy:1");
    preferences.SetBlob(keys::kInputProfiles, "x");
    preferences.SetProxyPassword("secret");
    EXPECT_EQ(preferences.GetUpdateType(), 0u);
    EXPECT_EQ(preferences.GetProxyAddress(), "");
    EXPECT_EQ(preferences.GetInputProfilesBlob(), "");
    EXPECT_EQ(preferences.GetProxyPassword(), "");
    EXPECT_TRUE(preferences.ShouldShowStatusBar());
}

}  // namespace
}  // namespace vopa
