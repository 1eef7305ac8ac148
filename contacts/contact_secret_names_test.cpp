#include "contacts/contact_secret_names.h"

#include <gtest/gtest.h>

namespace vopa {
namespace {

TEST(ContactSecretValueNameTest, JoinsProductIdAndKeyWithDots) {
    EXPECT_EQ(ContactSecretValueName("0f8fad5b-d9cb-469f-a165-70867728950e", "Password"),
              "Vopa Desktop.0f8fad5b-d9cb-469f-a165-70867728950e.Password");
    EXPECT_EQ(ContactSecretValueName("0f8fad5b-d9cb-469f-a165-70867728950e", "Username"),
              "Vopa Desktop.0f8fad5b-d9cb-469f-a165-70867728950e.Username");
}

TEST(ContactSecretValueNameTest, ARecordWithoutUniqueIdHasNoNames) {
    EXPECT_EQ(ContactSecretValueName("", "Password"), "");
    EXPECT_EQ(ContactSecretValueName("", "Domain"), "");
}

}  // namespace
}  // namespace vopa
