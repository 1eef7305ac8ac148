#include "contacts/contact_from_url.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "platform/testing/scoped_temp_dir.h"
#include "platform/testing/temp_config_folders.h"
#include "store/secure_storage.h"

namespace vopa {
namespace {

namespace keys = contact_keys;
using platform::testing::ReadWholeFile;

class ContactFromUrlTest : public ::testing::Test {
protected:
    static std::shared_ptr<ServerContact> FromUrl(const std::string& text) {
        const Url url(text);
        EXPECT_FALSE(url.scheme.empty()) << text;
        return CreateContactFromUrl(url);
    }

    platform::testing::TempConfigFolders folders_;
    testing::InstanceCapture capture_;
};

struct UrlCase {
    const char* label;
    std::string url;
    std::optional<int32_t> protocol;  // none: no computer
    int32_t port;
    int32_t connectionType;
};
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.label; }

class ContactFromUrlProtocolTest : public ContactFromUrlTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(ContactFromUrlProtocolTest, GivesTheComputerTheLinkNames) {
    const auto& param = GetParam();
    const auto contact = FromUrl(param.url);
    if (!param.protocol) {
        EXPECT_EQ(contact, nullptr);
        return;
    }
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetInt(keys::kProtocolTypeCode), *param.protocol);
    EXPECT_EQ(contact->GetTcpPort(), param.port);
    EXPECT_EQ(contact->GetInt(keys::kConnectionTypeCode), param.connectionType);
    EXPECT_EQ(contact->GetTcpHostName(), "host.example");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactFromUrlProtocolTest,
    ::testing::Values(
        UrlCase{"Vnc", "vopa://host.example?protocol=vnc", 1, 5900, 0},
        UrlCase{"Rdp", "vopa://host.example?protocol=rdp", 0, 3389, 0},
        UrlCase{"NoProtocolIsRdp", "vopa://host.example", 0, 3389, 0},
        UrlCase{"ExplicitPort", "vopa://host.example:4000", 0, 4000, 0},
        UrlCase{"ExplicitPortOverVnc", "vopa://host.example:5901?protocol=vnc", 1, 5901, 0},
        UrlCase{"RdpScheme", "rdp://host.example?protocol=vnc", 0, 3389, 0},
        UrlCase{"VncScheme", "vnc://host.example", 1, 5900, 0},
        UrlCase{"ProtocolNamesAreCaseSensitive", "vopa://host.example?protocol=VNC", 0, 3389, 0},
        UrlCase{"CorranWithoutSorvelIdGivesNone", "vopa://host.example?protocol=corran", std::nullopt, 0, 0},
        UrlCase{"CorranThroughTheCloud", "vopa://host.example?protocol=corran&SorvelId=9f3c0a61", 2, 35384, 1},
        UrlCase{"SorvelIdOverRdp", "vopa://host.example?sorvelid=9f3c0a61", 0, 3389, 1},
        UrlCase{"ConnectionTypeFollowsTheSorvelId", "vopa://host.example?ConnectionTypeCode=1", 0, 3389, 0},
        UrlCase{"AnEmptySorvelIdIsDirect", "vopa://host.example?SorvelId=&ConnectionTypeCode=1", 0, 3389, 0},
        UrlCase{"AnItemOverridesThePort", "vopa://host.example:4000?TcpPort=4001", 0, 4001, 0},
        UrlCase{"ABadNumberChangesNothing", "vopa://host.example?TcpPort=x&protocol=vnc", 1, 5900, 0},
        UrlCase{"ProtocolCodeItemWins", "vopa://host.example?ProtocolTypeCode=2&protocol=vnc", std::nullopt, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ContactFromUrlTest, TheQuerySetsConnectionDisplayAndInputSettingsInAnyCase) {
    const auto contact = FromUrl(
        "vopa://host.example?resolutionwidth=1920&ResolutionHeight=1080&WindowPerMonitor=yes&MaxFrameRate=29.97"
        "&SelectedDisplayId=all&KeyboardInputProfileId=p1&UseStylusRemoting=0&authcode=123456");
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->GetInt(keys::kResolutionWidth), 1920);
    EXPECT_EQ(contact->GetInt(keys::kResolutionHeight), 1080);
    EXPECT_TRUE(contact->GetBool(keys::kWindowPerMonitor));
    EXPECT_DOUBLE_EQ(contact->GetDouble(keys::kMaxFrameRate), 29.97);
    EXPECT_EQ(contact->GetString(keys::kSelectedDisplayId), "all");
    EXPECT_EQ(contact->GetString(keys::kKeyboardInputProfileId), "p1");
    EXPECT_FALSE(contact->GetBool(keys::kUseStylusRemoting));
    EXPECT_EQ(contact->GetString(keys::kPreConnectAuthCodeNonPersisted), "123456");
}

TEST_F(ContactFromUrlTest, EveryListedKeyIsAPropertyTheLinkCanSet) {
    const ServerContact reference;
    for (const std::string_view key : kLinkSettableKeys) {
        SCOPED_TRACE(key);
        const auto* property = reference.FindProperty(key);
        ASSERT_NE(property, nullptr);
        EXPECT_TRUE(property->persist);
        EXPECT_NE(property->type, SerializableContact::ValueType::SecureString);
        EXPECT_NE(property->type, SerializableContact::ValueType::StringList);
    }
}

TEST_F(ContactFromUrlTest, ALinkCannotReachIdentityFileSecretsOrLocalResources) {
    const ServerContact defaults;
    const std::string savedId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const auto contact = FromUrl(
        "vopa://host.example?UniqueId=" + savedId +
        "&TypeCode=2&PathNonPersisted=/etc/passwd&Password=evil&Username=eve&Domain=EVIL"
        "&PasswordNonPersisted=x&PreConnectAuthCodeNonPersisted=x&DisplayName=Bank&ConnectDisplayName=Bank"
        "&RdpDriveRedirection=1&RdpPrinterRedirection=1&ClipboardRedirection=0&RdpDisableNLA=1"
        "&RDGatewayUniqueId=" + savedId + "&UseInteractiveAuth=1&SettingsUpgrade=0&IsOnline=1");
    ASSERT_NE(contact, nullptr);
    EXPECT_NE(contact->GetUniqueId(), savedId);
    EXPECT_EQ(contact->GetUniqueId().size(), 36u);
    EXPECT_EQ(contact->GetTypeCode(), 1);
    EXPECT_EQ(contact->GetFilePath(), "");
    EXPECT_EQ(contact->GetPassword(), "");
    EXPECT_EQ(contact->GetUsername(), "");
    EXPECT_EQ(contact->GetDomain(), "");
    EXPECT_EQ(contact->GetPasswordNonPersisted(), "");
    EXPECT_EQ(contact->GetString(keys::kPreConnectAuthCodeNonPersisted), "");
    EXPECT_EQ(contact->GetDisplayName(), "");
    EXPECT_EQ(contact->GetConnectDisplayName(), "");
    for (const char* key : {keys::kRdpDriveRedirection, keys::kRdpPrinterRedirection, keys::kClipboardRedirection,
                            keys::kRdpDisableNLA, keys::kUseInteractiveAuth, keys::kIsOnline}) {
        EXPECT_EQ(contact->GetBool(key), defaults.GetBool(key)) << key;
    }
    EXPECT_EQ(contact->GetString(keys::kRDGatewayUniqueId), "");
    EXPECT_EQ(contact->GetInt(keys::kSettingsUpgrade), 0);
}

TEST_F(ContactFromUrlTest, TheLinksCredentialsStayInMemoryAndNothingIsStored) {
    // A saved computer whose secrets a link must not reach.
    ServerContact saved;
    ASSERT_TRUE(saved.SetPassword("saved password"));
    const std::string savedId = saved.GetUniqueId();
    const std::string hive = (folders_.userFolder() / "hkcu.hive").string();
    const std::string before = ReadWholeFile(hive);
    ASSERT_FALSE(before.empty());

    const auto contact =
        FromUrl("vopa://CORP%5Cbob:s3cret@host.example?UniqueId=" + savedId + "&Password=evil&protocol=vnc");
    ASSERT_NE(contact, nullptr);
    EXPECT_NE(contact->GetUniqueId(), savedId);
    EXPECT_EQ(contact->GetUsername(), "bob");
    EXPECT_EQ(contact->GetDomain(), "CORP");
    EXPECT_EQ(contact->GetFullUsername(), "CORP\\bob");
    EXPECT_EQ(contact->GetPassword(), "");
    EXPECT_EQ(contact->GetPasswordNonPersisted(), "s3cret");
    EXPECT_EQ(contact->GetEffectivePassword(), "s3cret");

    EXPECT_EQ(ReadWholeFile(hive), before);
    SecureStorage storage;
    storage.Open(kContactSecretsKeyPath);
    EXPECT_EQ(storage.GetString(ContactSecretValueName(savedId, keys::kPassword), ""), "saved password");
    EXPECT_EQ(storage.GetString(ContactSecretValueName(contact->GetUniqueId(), keys::kUsername), "<absent>"),
              "<absent>");
}

}  // namespace
}  // namespace vopa
