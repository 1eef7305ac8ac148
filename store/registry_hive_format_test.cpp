/*
 * Checks the text form from both sides. A sample hive full of awkward names and bytes must survive
 * writing and reading unchanged, and a table of damaged texts must each be refused with an error
 * while the caller's hive stays as it was. Keys exactly at the depth and name length limits are
 * read, and those just past them are among the damaged texts.
 */
#include "store/registry_hive_format.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa::platform {
namespace {

using namespace std::string_literals;

// Covers the cases that escaping and typing must get right: the root key, an empty value name,
// empty data, non-ASCII letters, separators inside names and a key without values.
RegistryHive SampleHive() {
    RegistryHive hive;
    hive.SetValue("", "root value", RegistryValue::Dword(7));
    // The largest DWORD, written as 4294967295.
    hive.SetValue("SOFTWARE\\Vopa Desktop\\Client", "ProxyType", RegistryValue::Dword(0xFFFFFFFF));
    hive.SetValue("SOFTWARE\\Vopa Desktop\\Client", "ProxyAddress", RegistryValue::String("host:8080"));
    hive.SetValue("SOFTWARE\\Vopa Desktop\\Client", "Path", RegistryValue::ExpandString("%TEMP%\\x"));
    hive.SetValue("SOFTWARE\\Vopa Desktop\\Client", "", RegistryValue::String(""));
    // The s suffix makes a string of all five bytes; a plain literal would end at the leading zero
    // byte.
    hive.SetValue("SOFTWARE\\Vopa Desktop\\Client", "Blob", RegistryValue::Binary("\x00\xff\n\t%"s));
    // The name holds a literal "%25", which has to be written as "%2525" to come back as "%25" and
    // not as "%".
    hive.SetValue("Odd\tkey\nname\\Ünïcode", "tab\tnew\nline%25\x00zero"s, RegistryValue::String("a\x00b\x7f\r"s));
    hive.CreateKey("Empty\\Key");
    return hive;
}

// Equal sizes together with finding each entry of `a` in `b` mean that neither has extra entries.
// The maps are searched by folded name, so the spelling is compared separately to notice lost
// upper or lower case. A failed ASSERT leaves only this function, not the test that called it.
void ExpectSameHive(const RegistryHive& a, const RegistryHive& b) {
    ASSERT_EQ(a.keys().size(), b.keys().size());
    for (const auto& [folded, key] : a.keys()) {
        const auto other = b.keys().find(folded);
        ASSERT_NE(other, b.keys().end()) << key.path;
        EXPECT_EQ(other->second.path, key.path);
        ASSERT_EQ(other->second.values.size(), key.values.size()) << key.path;
        for (const auto& [foldedName, named] : key.values) {
            const auto value = other->second.values.find(foldedName);
            ASSERT_NE(value, other->second.values.end()) << named.name;
            EXPECT_EQ(value->second.name, named.name);
            EXPECT_EQ(value->second.value, named.value) << named.name;
        }
    }
}

TEST(RegistryHiveFormatTest, RoundTripKeepsEveryKeyNameTypeAndByte) {
    const RegistryHive hive = SampleHive();
    const std::string text = SerializeRegistryHive(hive);
    RegistryHive parsed;
    std::string error;
    ASSERT_TRUE(ParseRegistryHive(text, &parsed, &error)) << error;
    ExpectSameHive(hive, parsed);
    // Writing the parsed hive again must give the same text, byte for byte.
    EXPECT_EQ(SerializeRegistryHive(parsed), text);
}

// A tab or newline left unescaped in a name would add lines or fields, so the newlines are counted
// against the records of the hive.
TEST(RegistryHiveFormatTest, EveryRecordIsOneLine) {
    const std::string text = SerializeRegistryHive(SampleHive());
    // The header, one line per key and per value, and the end line.
    std::size_t lines = 0;
    for (const char c : text) lines += c == '\n';
    const RegistryHive hive = SampleHive();
    std::size_t records = hive.keys().size();
    for (const auto& [folded, key] : hive.keys()) records += key.values.size();
    EXPECT_EQ(lines, records + 2);
    EXPECT_NE(text.find("value\tProxyAddress\tsz\thost:8080\n"), std::string::npos) << text;
    EXPECT_NE(text.find("value\tProxyType\tdword\t4294967295\n"), std::string::npos) << text;
}

// The label also becomes the test's name, so it must be unique and made of letters and digits.
struct DamagedCase {
    const char* label;
    std::string text;
};
// GoogleTest calls this to show a parameter, which keeps the long texts out of its output.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class RegistryHiveDamagedTest : public ::testing::TestWithParam<DamagedCase> {};

// The hive starts with a value of its own, so a parser that cleared or filled it before finding
// the fault would be caught.
TEST_P(RegistryHiveDamagedTest, IsRefusedAndLeavesTheHiveAsItWas) {
    RegistryHive hive;
    hive.SetValue("Kept", "v", RegistryValue::Dword(1));
    std::string error;
    EXPECT_FALSE(ParseRegistryHive(GetParam().text, &hive, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_NE(hive.FindValue("Kept", "v"), nullptr);
}

// Ends with the newline, so records can be appended directly.
const std::string kHeader = "vopa-registry-hive\t1\n";

// `depth` names of `name` joined with "\".
std::string DeepPath(std::size_t depth, const std::string& name) {
    std::string path = name;
    for (std::size_t i = 1; i < depth; ++i) path += "\\" + name;
    return path;
}

// Puts the path in unescaped, so it must not contain tabs, newlines or "%". The one key line makes
// the end count 1; a root line is not required.
std::string HiveWithKey(const std::string& path) { return kHeader + "key\t" + path + "\nend\t1\n"; }

// The three paths are 512 levels deep, one name of 255 characters in 510 bytes, and three names of
// 255 bytes each. The second fails if bytes are counted instead of characters, the third if the
// count does not start again at each name.
TEST(RegistryHiveFormatTest, KeysAsDeepAndNamesAsLongAsWindowsAllowsRoundTrip) {
    // "\xc3\xa4" is one character; 255 of them are one name.
    std::string longName;
    for (int i = 0; i < 255; ++i) longName += "\xc3\xa4";
    for (const std::string& path : {DeepPath(512, "a"), longName, DeepPath(3, std::string(255, 'n'))}) {
        RegistryHive hive;
        std::string error;
        ASSERT_TRUE(ParseRegistryHive(HiveWithKey(path), &hive, &error)) << error;
        EXPECT_TRUE(hive.HasKey(path));
        RegistryHive again;
        ASSERT_TRUE(ParseRegistryHive(SerializeRegistryHive(hive), &again, &error)) << error;
        ExpectSameHive(hive, again);
    }
}

// Apart from the cases about the header or the end line, each text carries the end count its lines
// would need, so the refusal comes from the fault in the label and not from a wrong count. Numbers
// sit just past their limit: 4294967296 is one more than a DWORD holds, 513 levels and 256
// characters are one too many.
INSTANTIATE_TEST_SUITE_P(
    Texts, RegistryHiveDamagedTest,
    ::testing::Values(
        DamagedCase{"Empty", ""},
        DamagedCase{"OtherHeader", "vopa-registry-hive\t2\nkey\t\nend\t1\n"},
        DamagedCase{"HeaderOnly", kHeader},
        DamagedCase{"NoEndLine", kHeader + "key\t\nkey\tA\n"},
        DamagedCase{"CutOffLine", kHeader + "key\t\nvalue\tv\tdword\t1\nend\t2"},
        DamagedCase{"EndCountTooSmall", kHeader + "key\t\nkey\tA\nend\t1\n"},
        DamagedCase{"EndCountNotANumber", kHeader + "key\t\nend\tx\n"},
        DamagedCase{"TextAfterEnd", kHeader + "key\t\nend\t1\nkey\tB\n"},
        DamagedCase{"ValueBeforeAnyKey", kHeader + "value\tv\tdword\t1\nend\t1\n"},
        DamagedCase{"UnknownType", kHeader + "key\t\nvalue\tv\tqword\t1\nend\t2\n"},
        DamagedCase{"DwordTooLarge", kHeader + "key\t\nvalue\tv\tdword\t4294967296\nend\t2\n"},
        DamagedCase{"DwordNegative", kHeader + "key\t\nvalue\tv\tdword\t-1\nend\t2\n"},
        DamagedCase{"DwordEmpty", kHeader + "key\t\nvalue\tv\tdword\t\nend\t2\n"},
        DamagedCase{"BinaryOddHex", kHeader + "key\t\nvalue\tv\tbinary\tabc\nend\t2\n"},
        DamagedCase{"BinaryNotHex", kHeader + "key\t\nvalue\tv\tbinary\tzz\nend\t2\n"},
        DamagedCase{"BadEscape", kHeader + "key\t\nvalue\tv\tsz\t%G1\nend\t2\n"},
        DamagedCase{"ShortEscape", kHeader + "key\t\nvalue\tv\tsz\tab%4\nend\t2\n"},
        DamagedCase{"MissingField", kHeader + "key\t\nvalue\tv\tsz\nend\t2\n"},
        DamagedCase{"ExtraField", kHeader + "key\t\nvalue\tv\tsz\ta\tb\nend\t2\n"},
        DamagedCase{"KeyTwiceInOtherCase", kHeader + "key\t\nkey\tA\nkey\ta\nend\t3\n"},
        DamagedCase{"ValueTwiceInOtherCase", kHeader + "key\t\nvalue\tV\tdword\t1\nvalue\tv\tdword\t2\nend\t3\n"},
        DamagedCase{"EmptyKeyName", kHeader + "key\t\nkey\tA\\\\B\nend\t2\n"},
        DamagedCase{"UnknownRecord", kHeader + "key\t\nkeys\tA\nend\t2\n"},
        DamagedCase{"KeyDeeperThanWindowsAllows", HiveWithKey(DeepPath(513, "a"))},
        DamagedCase{"KeyFarDeeperThanWindowsAllows", HiveWithKey(DeepPath(2048, "a"))},
        DamagedCase{"KeyNameLongerThanWindowsAllows", HiveWithKey("a\\" + std::string(256, 'n'))}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa::platform
