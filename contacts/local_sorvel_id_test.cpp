#include "contacts/local_sorvel_id.h"

#include <gtest/gtest.h>

#include <string>

#include "contacts/sorvel_id.h"
#include "platform/testing/temp_config_folders.h"
#include "store/registry_key.h"

namespace vopa {
namespace {

using platform::RegistryKey;
using platform::RegistryResult;
using platform::RegistryValue;

void StoreMachineSorvelId(const std::string& id) {
    RegistryKey shared;
    ASSERT_EQ(RegistryKey::Root(platform::RegistryRoot::LocalMachine).CreateSubKey(kSorvelIdKeyPath, &shared),
              RegistryResult::Ok);
    ASSERT_EQ(shared.SetValue(kSorvelIdValueName, RegistryValue::String(id)), RegistryResult::Ok);
}

// The value is kept for the whole process once read, so this is the one test
// that lets it be found.
TEST(LocalSorvelIdTest, IsReadUntilTheHostHasRegisteredOneThenKept) {
    const platform::testing::TempConfigFolders folders;
    EXPECT_EQ(LocalSorvelId(), "");

    StoreMachineSorvelId("9f3c0a61-host");
    EXPECT_EQ(LocalSorvelId(), "9f3c0a61-host");

    StoreMachineSorvelId("changed");
    EXPECT_EQ(LocalSorvelId(), "9f3c0a61-host");
}

}  // namespace
}  // namespace vopa
