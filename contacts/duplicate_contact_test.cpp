/*
 * Checks that a duplicated contact is equal in content but separate in identity. Sources are built
 * from JSON, duplicated, and compared through the getters; the secrets are also read straight from
 * the secure storage, which shows under which id they really lie.
 */
#include "contacts/duplicate_contact.h"

#include <gtest/gtest.h>

#include <string>

#include "base/logging/log.h"
#include "base/strings/parse_json.h"
#include "base/testing/instance_capture.h"
#include "contacts/contact_keys.h"
#include "contacts/contact_secret_names.h"
#include "contacts/read_contact_file.h"
#include "contacts/server_contact.h"
#include "contacts/ssh_contact.h"
#include "platform/testing/temp_config_folders.h"
#include "store/secure_storage.h"

namespace vopa {
namespace {

namespace keys = contact_keys;

class DuplicateContactTest : public ::testing::Test {
protected:
    // Opens the same key path the contacts' secrets are kept under, so the tests see what the
    // setters wrote.
    void SetUp() override { storage_.Open(kContactSecretsKeyPath); }

    std::string Stored(const std::string& uniqueId, const std::string& key) const {
        // The fallback text tells a value that was not stored from one stored empty.
        return storage_.GetString(ContactSecretValueName(uniqueId, key), "<absent>");
    }

    // Declared first, so it is constructed before the storage and destroyed after it.
    platform::testing::TempConfigFolders folders_;
    SecureStorage storage_;
    testing::InstanceCapture capture_;
};

TEST_F(DuplicateContactTest, TheCopyHasANewIdentityWithTheSecretsStoredUnderIt) {
    // "Comment" stands for a member the record class does not know; it must survive the trip
    // through the text.
    const auto source = CreateContactFromJson(
        "{ \"TypeCode\" : 1, \"SettingsUpgrade\" : 2, \"DisplayName\" : \"Office\", \"ProtocolTypeCode\" : 2,"
        " \"TcpHostName\" : \"office.example\", \"Comment\" : \"kept\" }");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->SetFullUsername("CORP\\bob"));
    ASSERT_TRUE(source->SetPassword("pw"));
    source->SetBool(keys::kIsOnline, true);
    // Given to the source so that the empty path expected of the copy proves something.
    source->SetFilePath("/somewhere/Computer - Office.vopa");
    const std::string sourceId = source->GetUniqueId();

    const auto copy = DuplicateContact(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<ServerContact*>(copy.get()), nullptr);
    const std::string copyId = copy->GetUniqueId();
    EXPECT_NE(copyId, sourceId);
    // A UUID in text form: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(copyId.size(), 36u);
    EXPECT_EQ(copy->GetDisplayName(), "Office");
    EXPECT_EQ(copy->GetTcpHostName(), "office.example");
    EXPECT_EQ(copy->GetInt(keys::kProtocolTypeCode), 2);
    EXPECT_TRUE(copy->GetBool(keys::kIsOnline));
    EXPECT_EQ(copy->GetFilePath(), "");
    EXPECT_EQ(ParseJson(copy->ToJson())->get("Comment", "").asString(), "kept");

    EXPECT_EQ(copy->GetUsername(), "bob");
    EXPECT_EQ(copy->GetDomain(), "CORP");
    EXPECT_EQ(copy->GetPassword(), "pw");
    // Read past the contact object: the values must be in the storage under the new id, and the
    // source's password must still be there under the old one.
    EXPECT_EQ(Stored(copyId, keys::kUsername), "bob");
    EXPECT_EQ(Stored(copyId, keys::kDomain), "CORP");
    EXPECT_EQ(Stored(copyId, keys::kPassword), "pw");
    EXPECT_EQ(Stored(sourceId, keys::kPassword), "pw");
}

TEST_F(DuplicateContactTest, ACopyKeepsTheKindOfItsSource) {
    // Type code 2 makes an SSHContact where 1 made a ServerContact; the copy must get its class
    // from the same code.
    const auto source = CreateContactFromJson("{ \"TypeCode\" : 2, \"TcpPort\" : 2222 }");
    ASSERT_NE(source, nullptr);
    const auto copy = DuplicateContact(*source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<SSHContact*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetTcpPort(), 2222);
    EXPECT_NE(copy->GetUniqueId(), source->GetUniqueId());
}

TEST_F(DuplicateContactTest, ARecordOfNoKnownKindHasNoCopy) {
    // The bare base class has no kind, so its text cannot be turned back into a record.
    const SerializableContact base;
    EXPECT_EQ(DuplicateContact(base), nullptr);
}

}  // namespace
}  // namespace vopa
