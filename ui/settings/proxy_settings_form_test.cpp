/*
 * Checks the proxy address rules and the form that stores the proxy preferences. The address tests
 * call IsValidProxyAddress directly with a table of texts and with hosts at the length limit. The
 * form tests share a fixture with its own preferences: they store a state through Apply, then
 * compare the raw preferences, the fields from Stored or the answer of CanApplyOrReset for edited
 * fields. A second table covers which edits enable the buttons.
 */
#include "ui/settings/proxy_settings_form.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "contacts/preference_keys.h"
#include "platform/testing/temp_config_folders.h"

namespace vopa {
namespace {

namespace keys = preference_keys;

struct AddressCase {
    const char* address;
    bool valid;
};

class ProxyAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProxyAddressTest, IsJudgedByHostAndPort) {
    EXPECT_EQ(IsValidProxyAddress(QString::fromUtf8(GetParam().address)), GetParam().valid) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, ProxyAddressTest,
                         ::testing::Values(AddressCase{"proxy:8080", true}, AddressCase{"  proxy:8080\t", true},
                                           AddressCase{"[fe80::1]:3128", true}, AddressCase{"Proxy:80", true},
                                           AddressCase{"proxy:65535", true}, AddressCase{"proxy:80abc", true},
                                           AddressCase{"proxy", false}, AddressCase{"proxy:0", false},
                                           AddressCase{"proxy:65536", false}, AddressCase{"proxy:99999999999", false},
                                           AddressCase{"proxy:abc", false}, AddressCase{"a:b:80", false},
                                           AddressCase{"proxy/x:80", false}, AddressCase{"http://x:80", false},
                                           AddressCase{"socks5://x:1080", false},
                                           AddressCase{":80", false}, AddressCase{"", false},
                                           AddressCase{"[fe80::1]", false}, AddressCase{"[fe80::1:3128", false},
                                           AddressCase{"[]:80", false}, AddressCase{"[fe80::1]3128", false}));

// The limit applies to the host alone: 511 characters pass with the port, and with brackets, added
// on top.
TEST(ProxyAddressLengthTest, AHostOf512CharactersIsRejected) {
    EXPECT_TRUE(IsValidProxyAddress(QString(511, 'h') + ":80"));
    EXPECT_FALSE(IsValidProxyAddress(QString(512, 'h') + ":80"));
    EXPECT_TRUE(IsValidProxyAddress("[" + QString(511, 'h') + "]:80"));
    EXPECT_FALSE(IsValidProxyAddress("[" + QString(512, 'h') + "]:80"));
}

class ProxySettingsFormTest : public ::testing::Test {
protected:
    void StoreProxy(ProxyType type, const char* address, const char* username, const char* password) {
        form.Apply({type, address, username, password});
    }

    // The order of these members matters: folders is set up before preferences is constructed and
    // outlives it, and form keeps a reference to preferences, so it has to come after it.
    platform::testing::TempConfigFolders folders;
    Preferences preferences;
    ProxySettingsForm form{preferences};
};

TEST_F(ProxySettingsFormTest, AFirstStartOffersToStoreNoProxyAndApplyStoresEmptyTexts) {
    const ProxyFields shown = form.Stored();
    EXPECT_EQ(shown.type, ProxyType::kNone);
    // With no stored type the raw code reads as 0, which differs from 1 for kNone, so the buttons
    // are enabled although nothing was edited.
    EXPECT_TRUE(form.CanApplyOrReset(shown));

    // The texts are filled on purpose, to show that Apply drops them when the type is kNone.
    form.Apply({ProxyType::kNone, "left:1", "over", "texts"});

    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 1u);
    EXPECT_EQ(preferences.GetProxyAddress(), "");
    EXPECT_EQ(preferences.GetProxyUsername(), "");
    EXPECT_EQ(preferences.GetProxyPassword(), "");
    // Now that 1 is stored, the same fields no longer count as a change.
    EXPECT_FALSE(form.CanApplyOrReset(form.Stored()));
}

TEST_F(ProxySettingsFormTest, ApplyStoresTheAddressTrimmedAndTheRestAsTyped) {
    StoreProxy(ProxyType::kSocks5, "  Proxy:80 ", " user ", " secret ");

    EXPECT_EQ(preferences.GetDword(keys::kProxyType, 0), 3u);
    // Only the outer blanks go; the capital P stays, since lower case is used just for checking.
    EXPECT_EQ(preferences.GetProxyAddress(), "Proxy:80");
    EXPECT_EQ(preferences.GetProxyUsername(), " user ");
    EXPECT_EQ(preferences.GetProxyPassword(), " secret ");
    const ProxyFields stored = form.Stored();
    EXPECT_EQ(stored.type, ProxyType::kSocks5);
    EXPECT_EQ(stored.address, "Proxy:80");
}

TEST_F(ProxySettingsFormTest, AnUnknownStoredTypeShowsNoProxy) {
    preferences.SetDword(keys::kProxyType, 7);
    EXPECT_EQ(form.Stored().type, ProxyType::kNone);
    // Still a change, since 7 is not the code of "no proxy".
    EXPECT_TRUE(form.CanApplyOrReset(form.Stored()));
}

// One comparison: stored is the type applied beforehand, shown holds the edited fields, and
// enabled is the expected answer of CanApplyOrReset.
struct EnableCase {
    const char* name;
    ProxyType stored;
    ProxyFields shown;
    bool enabled;
};

class ProxyButtonsTest : public ProxySettingsFormTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(ProxyButtonsTest, AreEnabledForAChangeThatCanBeStored) {
    // With kNone as the stored type, Apply empties these three texts, so such cases start without
    // an address.
    StoreProxy(GetParam().stored, "proxy:8080", "user", "secret");
    EXPECT_EQ(form.CanApplyOrReset(GetParam().shown), GetParam().enabled) << GetParam().name;
}

// For kNone only the type counts: "to none" is enabled despite the invalid address "proxy", and
// "none unchanged" stays disabled despite edited texts. For a real proxy a change is not enough;
// "type changed, address invalid" fails on port 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyButtonsTest,
    ::testing::Values(
        EnableCase{"https unchanged", ProxyType::kHttps, {ProxyType::kHttps, "proxy:8080", "user", "secret"}, false},
        EnableCase{"password changed", ProxyType::kHttps, {ProxyType::kHttps, "proxy:8080", "user", "secreT"}, true},
        EnableCase{"user changed", ProxyType::kHttps, {ProxyType::kHttps, "proxy:8080", "", "secret"}, true},
        EnableCase{"address changed", ProxyType::kHttps, {ProxyType::kHttps, "proxy:3128", "user", "secret"}, true},
        EnableCase{"address invalid", ProxyType::kHttps, {ProxyType::kHttps, "proxy", "user", "secret"}, false},
        EnableCase{"address empty", ProxyType::kHttps, {ProxyType::kHttps, "", "user", "secret"}, false},
        EnableCase{"type changed", ProxyType::kHttps, {ProxyType::kSocks5, "proxy:8080", "user", "secret"}, true},
        EnableCase{"type changed, address invalid",
                   ProxyType::kHttps,
                   {ProxyType::kSocks5, "proxy:0", "user", "secret"},
                   false},
        EnableCase{"to none", ProxyType::kHttps, {ProxyType::kNone, "proxy", "", ""}, true},
        EnableCase{"none unchanged", ProxyType::kNone, {ProxyType::kNone, "edited:1", "x", "y"}, false},
        EnableCase{"from none", ProxyType::kNone, {ProxyType::kHttps, "proxy:8080", "", ""}, true}),
    [](const ::testing::TestParamInfo<EnableCase>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores in these names, so blanks and
        // commas are replaced: "to none" becomes "to_none". The names must still differ after
        // that.
        for (const char* c = info.param.name; *c != 0; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });

TEST_F(ProxySettingsFormTest, APasswordChangeAndItsUndo) {
    StoreProxy(ProxyType::kHttps, "proxy:8080", "user", "secret");
    ProxyFields shown = form.Stored();
    shown.password = "secret2";
    EXPECT_TRUE(form.CanApplyOrReset(shown));
    // The comparison is with the stored values, not with an edit history, so typing the old
    // password again disables the buttons.
    shown.password = "secret";
    EXPECT_FALSE(form.CanApplyOrReset(shown));
}

TEST(ProxyAddressErrorTest, ShowsOnlyForAnInvalidAddressOfAProxy) {
    EXPECT_TRUE(ProxySettingsForm::ShowsAddressError({ProxyType::kHttps, "proxy", "", ""}));
    // An empty address is not flagged as an error, although IsValidProxyAddress rejects it.
    EXPECT_FALSE(ProxySettingsForm::ShowsAddressError({ProxyType::kHttps, "", "", ""}));
    EXPECT_FALSE(ProxySettingsForm::ShowsAddressError({ProxyType::kSocks5, "proxy:80", "", ""}));
    EXPECT_FALSE(ProxySettingsForm::ShowsAddressError({ProxyType::kNone, "proxy", "", ""}));
}

}  // namespace
}  // namespace vopa
