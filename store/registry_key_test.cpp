/*
 * Runs RegistryKey against real hive files in temporary folders and checks both what comes back
 * through the API and what lies on disk. Most tests write through one key object and read through
 * another, so a value has to pass through the store. Others tamper with the hive file behind the
 * store's back: they cut it short, fill it with garbage, replace it, delete it or block its lock
 * file. They then check the result code, the files set aside and the captured log lines. The last
 * test forks two writers to show that changes from separate processes are merged.
 */
#include "store/registry_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging/log.h"
#include "base/testing/instance_capture.h"
#include "platform/owner_only_file.h"
#include "platform/testing/temp_config_folders.h"
#include "store/registry_hive_format.h"

namespace vopa::platform {
namespace {

using namespace std::string_literals;

// The spelling matters: the first test looks for exactly these letters in the hive text, while
// other tests reach the same key in other letter case.
constexpr const char* kClientPath = "SOFTWARE\\Vopa Desktop\\Client";

// Gives each test its own folders and log capture, so hives, set-aside files and error counts
// start empty.
class RegistryKeyTest : public ::testing::Test {
protected:
    // Creates the key on the first call and opens it on later ones, so calling this can itself
    // write the hive or meet a damaged one. It checks with EXPECT because a fatal ASSERT returns
    // no value and cannot stand in a function that returns one.
    RegistryKey ClientKey() {
        RegistryKey key;
        EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).CreateSubKey(kClientPath, &key), RegistryResult::Ok);
        return key;
    }
    std::filesystem::path HivePath() const { return folders_.userFolder() / "hkcu.hive"; }
    // A failed read is recorded as a test failure, but the function still returns, so callers then
    // compare whatever content was read.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::string content;
        EXPECT_EQ(ReadWholeFile(path, &content), 0) << path;
        return content;
    }
    // Matches by prefix because the rest of a set-aside file's name is not fixed. The user folder
    // must exist, since directory_iterator throws on a missing one, and the order of the results
    // is unspecified.
    std::vector<std::filesystem::path> SetAsideFiles() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folders_.userFolder())) {
            if (entry.path().filename().string().starts_with("hkcu.hive.corrupt-")) found.push_back(entry.path());
        }
        return found;
    }

    // Members are destroyed in reverse order, so the folders outlast the log capture.
    testing::TempConfigFolders folders_;
    vopa::testing::InstanceCapture capture_;
};

// Lookup folds letter case, while the file keeps the spelling of whoever created the name first.
TEST_F(RegistryKeyTest, KeyPathsAndValueNamesIgnoreLetterCase) {
    ASSERT_EQ(ClientKey().SetValue("ProxyType", RegistryValue::Dword(3)), RegistryResult::Ok);

    RegistryKey other;
    // Each of the three names in the path differs in case from kClientPath, so every level of the
    // path has to be folded.
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).OpenSubKey("Software\\vopa desktop\\CLIENT", &other),
              RegistryResult::Ok);
    RegistryValue value;
    ASSERT_EQ(other.QueryValue("proxytype", &value), RegistryResult::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(3));

    // A write under another spelling replaces the value and keeps the first spelling.
    ASSERT_EQ(other.SetValue("PROXYTYPE", RegistryValue::Dword(2)), RegistryResult::Ok);
    // Reading through the original spelling shows that the second write did not add a separate
    // PROXYTYPE value next to the first.
    ASSERT_EQ(ClientKey().QueryValue("ProxyType", &value), RegistryResult::Ok);
    EXPECT_EQ(value, RegistryValue::Dword(2));
    const std::string text = ReadFile(HivePath());
    EXPECT_NE(text.find("key\tSOFTWARE\\Vopa Desktop\\Client\n"), std::string::npos) << text;
    // The number is the one from the second write, the name the one from the first; a DWORD stands
    // in the file as decimal text.
    EXPECT_NE(text.find("value\tProxyType\tdword\t2\n"), std::string::npos) << text;
}

// Folding only A to Z would pass the test above and fail here, at Ä and É in the key path and Ö in
// the value name.
TEST_F(RegistryKeyTest, NonAsciiNamesIgnoreLetterCaseToo) {
    RegistryKey key;
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).CreateSubKey("Ärger\\ÉTÉ", &key), RegistryResult::Ok);
    ASSERT_EQ(key.SetValue("Größe", RegistryValue::Dword(1)), RegistryResult::Ok);
    RegistryKey other;
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).OpenSubKey("ärger\\été", &other), RegistryResult::Ok);
    RegistryValue value;
    // The ß is the same in both spellings, so besides the ASCII letters the match depends on ö and
    // Ö folding together.
    EXPECT_EQ(other.QueryValue("GRÖßE", &value), RegistryResult::Ok);
}

// The label serves twice: as the end of the generated test's name and as the text printed when a
// case fails.
struct ValueCase {
    const char* label;
    RegistryValue value;
};
// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// ValueCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class RegistryValueRoundTripTest : public RegistryKeyTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueRoundTripTest, ReadsBackTypeAndBytesExactly) {
    ASSERT_EQ(ClientKey().SetValue("v", GetParam().value), RegistryResult::Ok);
    RegistryValue read;
    ASSERT_EQ(ClientKey().QueryValue("v", &read), RegistryResult::Ok);
    // Equality covers the type as well as the bytes, so a String read back as an ExpandString with
    // the same text would fail.
    EXPECT_EQ(read, GetParam().value);
}

// The s suffix builds a std::string with its full length; a plain literal would end at the first
// zero byte, and "ab\0cd" would be tested as "ab". The Binary case includes a newline, which also
// ends each record of the hive text, so it must not be written there as it is. The labels become
// parts of test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryValueRoundTripTest,
    ::testing::Values(ValueCase{"String", RegistryValue::String("host:8080")},
                      ValueCase{"StringWithTerminator", RegistryValue::String("abc\0"s)},
                      ValueCase{"StringWithEmbeddedZero", RegistryValue::String("ab\0cd"s)},
                      ValueCase{"EmptyString", RegistryValue::String("")},
                      ValueCase{"ExpandString", RegistryValue::ExpandString("%HOME%/x")},
                      ValueCase{"DwordZero", RegistryValue::Dword(0)},
                      ValueCase{"DwordMax", RegistryValue::Dword(0xFFFFFFFF)},
                      ValueCase{"Binary", RegistryValue::Binary("\x00\x01\xfe\xff\n%"s)},
                      ValueCase{"EmptyBinary", RegistryValue::Binary("")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryKeyTest, MissingKeysAndValuesAreNotFound) {
    RegistryKey key;
    // This has to come before the first ClientKey call, which would create the key and turn
    // NotFound into Ok.
    EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).OpenSubKey(kClientPath, &key), RegistryResult::NotFound);
    RegistryValue value;
    EXPECT_EQ(ClientKey().QueryValue("NeverWritten", &value), RegistryResult::NotFound);
    EXPECT_EQ(ClientKey().DeleteValue("NeverWritten"), RegistryResult::NotFound);

    ASSERT_EQ(ClientKey().SetValue("v", RegistryValue::Dword(1)), RegistryResult::Ok);
    // The deletion folds case too: "V" removes "v", and a second deletion then finds nothing.
    EXPECT_EQ(ClientKey().DeleteValue("V"), RegistryResult::Ok);
    EXPECT_EQ(ClientKey().QueryValue("v", &value), RegistryResult::NotFound);
    EXPECT_EQ(ClientKey().DeleteValue("v"), RegistryResult::NotFound);
    // Absence is an ordinary answer and leaves no log line.
    EXPECT_TRUE(capture_.entries().empty());
}

TEST_F(RegistryKeyTest, SeveralValuesAreQueriedAtOnceInAnyLetterCase) {
    ASSERT_EQ(ClientKey().SetValue("First", RegistryValue::Dword(1)), RegistryResult::Ok);
    ASSERT_EQ(ClientKey().SetValue("Second", RegistryValue::String("two")), RegistryResult::Ok);
    // The order differs from the order of writing and a missing name stands in the middle, so
    // results must be placed by the position of the request: "two", nothing, then 1.
    const std::string_view names[] = {"second", "Missing", "FIRST"};
    std::vector<std::optional<RegistryValue>> values;
    std::shared_ptr<const RegistryHive> hive;
    // Both queries below read this one loaded hive, not the file, so they see the store as it was
    // at this moment.
    ASSERT_EQ(ClientKey().LoadHive(&hive), RegistryResult::Ok);
    ClientKey().QueryValuesIn(*hive, names, &values);
    ASSERT_EQ(values.size(), 3u);
    ASSERT_TRUE(values[0].has_value() && values[2].has_value());
    EXPECT_EQ(*values[0], RegistryValue::String("two"));
    EXPECT_FALSE(values[1]);
    EXPECT_EQ(*values[2], RegistryValue::Dword(1));

    RegistryKey other;
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).CreateSubKey("Other", &other), RegistryResult::Ok);
    // The hive was loaded before "Other" was created and so has no such key. The vector still
    // holds the earlier results, and comparing it with three empty entries shows that each slot is
    // reset instead of keeping an old value.
    other.QueryValuesIn(*hive, names, &values);
    EXPECT_EQ(values, std::vector<std::optional<RegistryValue>>(3));
}

TEST_F(RegistryKeyTest, APrefixOfAValueNameIsFoundInAnyLetterCase) {
    ASSERT_EQ(ClientKey().SetValue("Vopa Desktop.Ab12.Password", RegistryValue::String("p")), RegistryResult::Ok);
    // Past the names folded on the stack, and with a non-ASCII letter.
    const std::string longName(300, 'L');
    // The 255-character limit is for key names; this value name has 301 characters and is
    // accepted.
    ASSERT_EQ(ClientKey().SetValue(longName + "Ä", RegistryValue::Dword(1)), RegistryResult::Ok);
    std::shared_ptr<const RegistryHive> hive;
    ASSERT_EQ(ClientKey().LoadHive(&hive), RegistryResult::Ok);
    // The near misses each fail at one character. "Ab1." meets the 2 of "Ab12", "Passwords" is one
    // letter longer than the stored name, and 301 times "l" meets the Ä that follows the 300
    // stored letters. The empty prefix matches as soon as the key has a value at all.
    const struct {
        std::string prefix;
        bool found;
    } cases[] = {
        {"Vopa Desktop.Ab12.", true},  {"VOPA DESKTOP.ab12.", true},   {"Vopa Desktop.Ab12.Password", true},
        {"Vopa Desktop.Ab1.", false},  {"Vopa Desktop.Ab12.Passwords", false}, {"", true},
        {longName, true},              {std::string(301, 'l'), false}, {longName + "ä", true},
    };
    for (const auto& c : cases) EXPECT_EQ(ClientKey().HasValueStartingWithIn(*hive, c.prefix), c.found) << c.prefix;
    RegistryValue value;
    // An exact lookup of the long name has to fold it the same way as the prefix search does.
    EXPECT_EQ(ClientKey().QueryValue(std::string(300, 'l') + "ä", &value), RegistryResult::Ok);

    RegistryKey other;
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).CreateSubKey("Other", &other), RegistryResult::Ok);
    // Even the empty prefix finds nothing here, because the hive loaded above does not contain the
    // key "Other".
    EXPECT_FALSE(other.HasValueStartingWithIn(*hive, ""));
}

TEST_F(RegistryKeyTest, MalformedPathsAndValuesAreRefused) {
    const RegistryKey root = RegistryKey::Root(RegistryRoot::CurrentUser);
    RegistryKey key;
    // Each path contains one empty name: before a leading separator, after a trailing one, or
    // between two in a row. Creating and opening must both refuse it.
    for (const char* path : {"\\SOFTWARE", "SOFTWARE\\", "SOFTWARE\\\\Vopa"}) {
        EXPECT_EQ(root.CreateSubKey(path, &key), RegistryResult::InvalidArgument) << path;
        EXPECT_EQ(root.OpenSubKey(path, &key), RegistryResult::InvalidArgument) << path;
    }
    // Windows' bounds hold for the whole path, not only the part below an open key.
    RegistryKey parent;
    ASSERT_EQ(root.CreateSubKey("parent", &parent), RegistryResult::Ok);
    // The loop runs from 2 to 511 and adds 510 names to the first, giving 511. Below "parent" that
    // makes 512, exactly kMaxKeyDepth, so one more "\k" is refused although the relative path
    // alone would have only 512 names.
    std::string deepest = "k";
    for (int depth = 2; depth < 512; ++depth) deepest += "\\k";
    EXPECT_EQ(parent.CreateSubKey(deepest, &key), RegistryResult::Ok);
    EXPECT_EQ(parent.CreateSubKey(deepest + "\\k", &key), RegistryResult::InvalidArgument);
    // One character more than kMaxKeyNameCharacters allows.
    EXPECT_EQ(root.CreateSubKey(std::string(256, 'n'), &key), RegistryResult::InvalidArgument);
    // Built as an aggregate to get three data bytes, since RegistryValue::Dword always makes four.
    // SetValue has to check the form itself.
    EXPECT_EQ(ClientKey().SetValue("v", RegistryValue{RegistryValueType::Dword, "abc"}),
              RegistryResult::InvalidArgument);
}

TEST_F(RegistryKeyTest, SubKeysOfOpenKeysAndParentsAreCreated) {
    RegistryKey secure;
    ASSERT_EQ(ClientKey().CreateSubKey("Secure", &secure), RegistryResult::Ok);
    EXPECT_EQ(secure.path(), "SOFTWARE\\Vopa Desktop\\Client\\Secure");
    RegistryKey parent;
    // Nobody created this parent by name; it exists because creating the Client key made the keys
    // above it as well.
    EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).OpenSubKey("software\\vopa desktop", &parent),
              RegistryResult::Ok);
    RegistryKey same;
    // An empty sub key path names the open key itself, so the path gains no trailing separator.
    ASSERT_EQ(secure.CreateSubKey("", &same), RegistryResult::Ok);
    EXPECT_EQ(same.path(), secure.path());
}

TEST_F(RegistryKeyTest, HivesLiveInOwnerOnlyFilesOfTheirFolders) {
    ASSERT_EQ(ClientKey().SetValue("v", RegistryValue::Dword(1)), RegistryResult::Ok);
    struct stat info {};
    ASSERT_EQ(::stat(HivePath().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions: read
    // and write for the owner, nothing for others. The folder also needs the execute bit, without
    // which its files could not be reached.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folders_.userFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    RegistryKey machine;
    ASSERT_EQ(RegistryKey::Root(RegistryRoot::LocalMachine).CreateSubKey("Software\\Vopa Desktop\\Connect\\Shared",
                                                                        &machine),
              RegistryResult::Ok);
    ASSERT_EQ(machine.SetValue("SorvelId", RegistryValue::String("id")), RegistryResult::Ok);
    // The two roots are stored apart: LocalMachine has its own file in the machine folder.
    EXPECT_TRUE(std::filesystem::exists(folders_.machineFolder() / "hklm.hive"));
    RegistryValue value;
    EXPECT_EQ(ClientKey().QueryValue("SorvelId", &value), RegistryResult::NotFound);
}

TEST_F(RegistryKeyTest, AFileWhereTheFolderShouldBeFailsWrites) {
    // An ofstream creates no folders, so the one above must exist before a plain file can take the
    // user folder's place.
    std::filesystem::create_directories(folders_.configHome());
    std::ofstream(folders_.userFolder()) << "not a folder";
    RegistryKey key;
    EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).CreateSubKey(kClientPath, &key), RegistryResult::IoError);
    // The failed creation must not have removed or overwritten the obstacle.
    EXPECT_EQ(ReadFile(folders_.userFolder()), "not a folder");
}

TEST_F(RegistryKeyTest, ADamagedHiveIsReportedAndSetAsideBeforeTheNextWrite) {
    ASSERT_EQ(ClientKey().SetValue("Old", RegistryValue::Dword(1)), RegistryResult::Ok);
    // Forty bytes end within the hive text: the key's path alone takes 28 of them, after a header
    // line of 21 and the "key" field. The file therefore breaks off in the middle.
    const std::string damaged = ReadFile(HivePath()).substr(0, 40);
    std::ofstream(HivePath(), std::ios::trunc) << damaged;

    // ClientKey meets the damage first, since it has to create the key again in a fresh hive
    // before the value can be written.
    ASSERT_EQ(ClientKey().SetValue("New", RegistryValue::Dword(2)), RegistryResult::Ok);
    const auto aside = SetAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    // The damaged bytes are kept unchanged, so their content is still there to be examined or
    // recovered by hand.
    EXPECT_EQ(ReadFile(aside[0]), damaged);
    // Creating the key and setting the value are two operations, yet the damage is logged once.
    ASSERT_EQ(capture_.entries().size(), 1u);
    EXPECT_EQ(capture_.entries()[0].level, LogLevel::Error);
    EXPECT_NE(capture_.entries()[0].text.find("damaged"), std::string::npos);

    RegistryValue value;
    // Nothing is salvaged from the damaged file: the old value is gone from the store and only the
    // new one is present.
    EXPECT_EQ(ClientKey().QueryValue("Old", &value), RegistryResult::NotFound);
    EXPECT_EQ(ClientKey().QueryValue("New", &value), RegistryResult::Ok);
}

TEST_F(RegistryKeyTest, AHiveDeeperThanWindowsAllowsIsSetAsideInsteadOfGrowing) {
    ASSERT_EQ(ClientKey().SetValue("Old", RegistryValue::Dword(1)), RegistryResult::Ok);
    std::string deep = "vopa-registry-hive\t1\nkey\t";
    // 2047 times "a\" and a last "a" make one key of 2048 names, four times kMaxKeyDepth.
    for (int i = 0; i < 2047; ++i) deep += "a\\";
    deep += "a\nend\t1\n";
    std::ofstream(HivePath(), std::ios::trunc) << deep;

    ASSERT_EQ(ClientKey().SetValue("New", RegistryValue::Dword(2)), RegistryResult::Ok);
    const auto aside = SetAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), deep);
    // The deep text has over 4000 bytes, so a smaller new hive shows that the deep key was not
    // carried over.
    EXPECT_LT(ReadFile(HivePath()).size(), deep.size());
}

TEST_F(RegistryKeyTest, ADamagedHiveFoundByAReadIsSetAsideOnce) {
    // No key has been created yet, so the folder for the hand-written hive has to be made here.
    std::filesystem::create_directories(folders_.userFolder());
    std::ofstream(HivePath()) << "garbage";
    RegistryValue value;
    // The answer is NotFound and not Corrupt, because setting the file aside succeeded and the
    // store goes on with an empty hive.
    EXPECT_EQ(ClientKey().QueryValue("v", &value), RegistryResult::NotFound);
    EXPECT_EQ(ClientKey().QueryValue("v", &value), RegistryResult::NotFound);
    ASSERT_EQ(SetAsideFiles().size(), 1u);
    EXPECT_EQ(ReadFile(SetAsideFiles()[0]), "garbage");
    // The second round finds a good file, so it adds neither a set-aside file nor another log
    // line.
    EXPECT_EQ(capture_.entries().size(), 1u);
}

TEST_F(RegistryKeyTest, ADamagedHiveThatCannotBeSetAsideIsNeverWrittenOver) {
    std::filesystem::create_directories(folders_.userFolder());
    std::ofstream(HivePath()) << "garbage";
    // A folder where the lock file belongs makes every locked step fail.
    std::filesystem::create_directories(HivePath().string() + ".lock");

    RegistryValue value;
    // The root is used directly, because ClientKey would have to write and would fail here. The
    // read reports Corrupt, as the damaged file could not be moved away; NotFound would wrongly
    // suggest an intact hive without the value.
    EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).QueryValue("v", &value), RegistryResult::Corrupt);
    // The write needs the lock as well and fails with IoError before it touches the hive.
    EXPECT_EQ(RegistryKey::Root(RegistryRoot::CurrentUser).SetValue("v", RegistryValue::Dword(1)),
              RegistryResult::IoError);
    EXPECT_EQ(ReadFile(HivePath()), "garbage");
    EXPECT_TRUE(SetAsideFiles().empty());
}

// Each child writes its own values as fast as it can while the other does.
int WriteValuesInChild(const RegistryKey& key, const std::string& prefix, int readFd) {
    char go = 0;
    // Blocks until every copy of the pipe's write end is closed. That end of file makes read
    // return 0, which is the start signal; only a negative result is an error. The outcome travels
    // as an exit code (2 for the gate, 1 for a write, 0 for success), since a failed assertion in
    // a child would not reach the parent's test result.
    if (::read(readFd, &go, 1) < 0) return 2;
    for (int i = 0; i < 40; ++i) {
        if (key.SetValue(prefix + std::to_string(i), RegistryValue::Dword(static_cast<uint32_t>(i))) !=
            RegistryResult::Ok) {
            return 1;
        }
    }
    return 0;
}

// Reads keep a parsed hive only while its file is unchanged: a file another
// process replaced is read again, even with the same size and times.
TEST_F(RegistryKeyTest, ReadsSeeAFileReplacedByAnotherWriter) {
    const RegistryKey key = ClientKey();
    ASSERT_EQ(key.SetValue("Name", RegistryValue::String("aaaa")), RegistryResult::Ok);
    RegistryValue read;
    // This read gives the store a parsed hive to keep, which the replacement below must make
    // stale.
    ASSERT_EQ(key.QueryValue("Name", &read), RegistryResult::Ok);
    ASSERT_EQ(read.data, "aaaa");

    struct stat before {};
    ASSERT_EQ(::stat(HivePath().c_str(), &before), 0);
    RegistryHive replaced;
    // "bbbb" is as long as "aaaa", so the two files have the same size.
    replaced.SetValue(kClientPath, "Name", RegistryValue::String("bbbb"));
    ASSERT_EQ(ReplaceFileAtomically(HivePath(), SerializeRegistryHive(replaced)), 0);
    // utimensat expects the access time first and the modification time second. With both put
    // back, neither size nor times give the replacement away.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, HivePath().c_str(), times, 0), 0);

    ASSERT_EQ(key.QueryValue("Name", &read), RegistryResult::Ok);
    EXPECT_EQ(read.data, "bbbb");
    // A hive kept in memory must not outlive its file: once that is deleted, the store counts as
    // empty.
    ASSERT_EQ(::unlink(HivePath().c_str()), 0);
    EXPECT_EQ(key.QueryValue("Name", &read), RegistryResult::NotFound);
}

TEST_F(RegistryKeyTest, TwoProcessesWritingAtOnceKeepEachOthersValues) {
    // Created before the fork, so both children start with the same key and an existing hive and
    // compete only over values.
    const RegistryKey key = ClientKey();
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"first-", "second-"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // Each child closes its own copy of the write end, or the gate would never reach end of
        // file. It leaves through _exit, which skips the destructors and exit handlers that belong
        // to the parent, such as those of the temporary folders.
        if (child == 0) {
            ::close(gate[1]);
            ::_exit(WriteValuesInChild(key, prefix, gate[0]));
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);  // both children start now
    // The parent waits for both before it reads, so the checks below see the final hive.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // All 80 values must be there. If a writer changed a hive it had read before taking its turn,
    // it would save it without the other's latest values.
    for (const char* prefix : {"first-", "second-"}) {
        for (int i = 0; i < 40; ++i) {
            RegistryValue value;
            ASSERT_EQ(key.QueryValue(prefix + std::to_string(i), &value), RegistryResult::Ok) << prefix << i;
            EXPECT_EQ(value, RegistryValue::Dword(static_cast<uint32_t>(i)));
        }
    }
    // Neither process may ever have seen a half-written file and taken it for a damaged one.
    EXPECT_TRUE(SetAsideFiles().empty());
}

}  // namespace
}  // namespace vopa::platform
