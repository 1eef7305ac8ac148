/*
 * Checks that input profiles become the right chain of extensions, first by type and order, then
 * field by field, and last by running real key input through a mapper. Most chain tests start from
 * one sample profile and switch a single setting, so a changed type list points to that setting.
 * The parameterized suite isolates one mapping at a time. The final test joins the built-in
 * profile, the chain and the mapper and compares the remote keys that come out.
 */
#include "session/keys/key_mapper_extensions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "contacts/input_profile_defaults.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/key_use_modified_key_ext.h"
#include "session/keys/remote_key_code.h"
#include "session/keys/testing/key_mapper_recorder.h"

namespace vopa {
namespace {

namespace rdk = keys::rdk;

// The mapping starts enabled and with the marker for an unknown scan code, which the conversion
// turns into -1. The returned pointer belongs to the profile and lets a test change further
// fields.
client::InputProfileKeyboardMapping* AddMapping(client::InputProfile& profile, uint32_t fromModifiers,
                                                uint32_t fromKey, uint32_t toModifiers, uint32_t toKey) {
    auto* mapping = profile.mutable_keyboard_mappings()->add_mappings();
    mapping->set_enabled(true);
    mapping->set_from_modifiers(fromModifiers);
    mapping->set_from_key(fromKey);
    mapping->set_to_modifiers(toModifiers);
    mapping->set_to_key(toKey);
    mapping->set_from_scan_code(0xFFFFFFFF);
    return mapping;
}

std::vector<int32_t> Types(const std::vector<std::unique_ptr<KeyMapper::KeyMapperExt>>& chain) {
    std::vector<int32_t> types;
    for (const auto& extension : chain) types.push_back(extension->GetType());
    return types;
}

// The cast is unchecked, so the index must point at a conversion. The returned reference lives
// only as long as the chain.
const KeyConvertExt::Settings& ConversionAt(const std::vector<std::unique_ptr<KeyMapper::KeyMapperExt>>& chain,
                                            std::size_t index) {
    return static_cast<const KeyConvertExt&>(*chain.at(index)).settings();
}

// Three mappings, of which the second is disabled, so two conversions are expected. The first has
// a capital target, 0x51, to exercise lower-casing; the third has no keys at all, only modifiers.
client::InputProfile MacLikeProfile() {
    client::InputProfile profile;
    profile.set_modified_key_modifier(static_cast<uint32_t>(rdk::Alt_R));
    profile.mutable_keyboard_mappings()->set_conversions_enabled(true);
    AddMapping(profile, 4, static_cast<uint32_t>(rdk::F1 + 3), 0x40, 0x51);
    AddMapping(profile, 2, 0x63, 0x40, 0x63)->set_enabled(false);
    AddMapping(profile, 2, 0, 0x40, 0);
    return profile;
}

TEST(MakeKeyMapperExtensionsTest, BuildsModifiedKeyConversionsThenDeferral) {
    const auto chain = MakeKeyMapperExtensions(MacLikeProfile());
    // Type 2 is the modified-key extension, the two zeros are the enabled mappings in profile
    // order, and 1 is the deferral at the end.
    EXPECT_THAT(Types(chain), ::testing::ElementsAre(2, 0, 0, 1));
    EXPECT_EQ(static_cast<const KeyUseModifiedKeyExt&>(*chain[0]).modifierMask(), 0x20u);
    const auto& altF4 = ConversionAt(chain, 1);
    EXPECT_EQ(altF4.fromGroupModifiers, 4u);
    EXPECT_EQ(altF4.fromSideModifiers, 0u);
    EXPECT_EQ(altF4.fromRdk, rdk::F1 + 3);
    EXPECT_EQ(altF4.toModifiers, 0x40u);
    EXPECT_EQ(altF4.toRdk, 0x71);  // lower-cased
    EXPECT_EQ(altF4.fromScanCode, -1);
    // It has a source key, its target is not Tab, and the field is unset, so none of the three
    // reasons for persistence applies.
    EXPECT_FALSE(altF4.persistent);
    // A conversion of modifiers only lasts while they are held.
    EXPECT_TRUE(ConversionAt(chain, 2).persistent);
}

TEST(MakeKeyMapperExtensionsTest, ConversionsOffMeansNeitherConversionsNorDeferral) {
    client::InputProfile profile = MacLikeProfile();
    profile.mutable_keyboard_mappings()->set_conversions_enabled(false);
    // The modified-key extension does not depend on the conversions switch, so it remains until
    // its own field is cleared below.
    EXPECT_THAT(Types(MakeKeyMapperExtensions(profile)), ::testing::ElementsAre(2));
    profile.clear_modified_key_modifier();
    EXPECT_THAT(Types(MakeKeyMapperExtensions(profile)), ::testing::IsEmpty());
    EXPECT_THAT(Types(MakeKeyMapperExtensions(client::InputProfile())), ::testing::IsEmpty());
}

TEST(MakeKeyMapperExtensionsTest, NoDeferWhenTheProfileSaysSo) {
    client::InputProfile profile = MacLikeProfile();
    profile.mutable_keyboard_mappings()->set_no_modifier_defer(true);
    EXPECT_THAT(Types(MakeKeyMapperExtensions(profile)), ::testing::ElementsAre(2, 0, 0));
}

// Caps Lock is not among the side modifiers, so the lookup finds nothing and the chain stays
// empty.
TEST(MakeKeyMapperExtensionsTest, AModifiedKeyThatIsNoModifierIsIgnored) {
    client::InputProfile profile;
    profile.set_modified_key_modifier(static_cast<uint32_t>(rdk::Caps_Lock));
    EXPECT_THAT(Types(MakeKeyMapperExtensions(profile)), ::testing::IsEmpty());
}

// The fields from fromSide to scanCode are inputs, with persistentField being the stored flag; the
// last two are the expected settings.
struct MappingCase {
    const char* name;
    uint32_t fromSide;
    uint32_t fromKey;
    uint32_t toModifiers;
    uint32_t toKey;
    bool persistentField;
    uint32_t scanCode;
    bool persistent;
    int32_t fromScanCode;
};

class MakeConversionTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(MakeConversionTest, ReadsTheMappingFields) {
    const MappingCase& c = GetParam();
    client::InputProfile profile;
    profile.mutable_keyboard_mappings()->set_conversions_enabled(true);
    // Keeps the deferral out, so the chain holds just the conversion under test.
    profile.mutable_keyboard_mappings()->set_no_modifier_defer(true);
    // The group mask 4 is set in each case, which shows that a nonzero side mask displaces it and
    // a zero one lets it through.
    auto* mapping = AddMapping(profile, 4, c.fromKey, c.toModifiers, c.toKey);
    mapping->set_from_side_modifiers(c.fromSide);
    mapping->set_persistent(c.persistentField);
    mapping->set_from_scan_code(c.scanCode);
    const auto chain = MakeKeyMapperExtensions(profile);
    ASSERT_EQ(chain.size(), 1u);
    const auto& settings = ConversionAt(chain, 0);
    EXPECT_EQ(settings.persistent, c.persistent);
    EXPECT_EQ(settings.fromScanCode, c.fromScanCode);
    EXPECT_EQ(settings.fromSideModifiers, c.fromSide);
    EXPECT_EQ(settings.fromGroupModifiers, c.fromSide != 0 ? 0u : 4u);
}

constexpr uint32_t kTab = static_cast<uint32_t>(rdk::Tab);

// The Tab rows leave the stored flag off, so their persistence comes from the target alone. Mask
// 0x11 contains the Alt bit 0x10 plus another bit and must fail, which tells an exact comparison
// from a bit test.
INSTANTIATE_TEST_SUITE_P(
    Mappings, MakeConversionTest,
    ::testing::Values(MappingCase{"Plain", 0, 0x61, 0x40, 0x62, false, 0xFFFFFFFF, false, -1},
                      MappingCase{"PersistentField", 0, 0x61, 0x40, 0x62, true, 0xFFFFFFFF, true, -1},
                      MappingCase{"AltTab", 0, 0x61, 0x10, kTab, false, 0xFFFFFFFF, true, -1},
                      MappingCase{"WinTab", 0, 0x61, 0x40, kTab, false, 0xFFFFFFFF, true, -1},
                      MappingCase{"ShiftAltTabIsNoSwitcher", 0, 0x61, 0x11, kTab, false, 0xFFFFFFFF, false, -1},
                      MappingCase{"SideModifiersWin", 0x08, 0x61, 0x40, 0x62, false, 0x1E, false, 0x1E}),
    [](const auto& info) { return info.param.name; });

TEST(MakeKeyMapperExtensionsTest, TheBuiltInMacProfileTurnsAltF4IntoCommandQ) {
    client::InputProfile profile;
    MacProfileDefaults(profile);
    KeyMapper mapper;
    testing::KeyMapperRecorder recorder(mapper);
    // Extensions are moved over one by one in chain order. The recorder is already attached to the
    // mapper, so it is in place before the first key.
    for (auto& extension : MakeKeyMapperExtensions(profile)) mapper.AddExtension(std::move(extension));
    mapper.ProcessLocalKeys({testing::KeyDown(rdk::Alt_L)});
    mapper.ProcessLocalKeys({testing::KeyDown(rdk::F1 + 3)});
    mapper.ProcessLocalKeys({testing::KeyUp(rdk::F1 + 3)});
    mapper.ProcessLocalKeys({testing::KeyUp(rdk::Alt_L)});
    // Alt is released before the Super key goes down, so the remote computer sees Super with 0x71
    // and no Alt in between. Alt is then pressed again because the user still holds it, and the
    // last local release lets it go. No F4 event may appear.
    EXPECT_THAT(recorder.TakeKeys(),
                ::testing::ElementsAre(testing::KeyDown(rdk::Alt_L), testing::KeyUp(rdk::Alt_L),
                                       testing::KeyDown(rdk::Super_L), testing::KeyDown(0x71), testing::KeyUp(0x71),
                                       testing::KeyUp(rdk::Super_L), testing::KeyDown(rdk::Alt_L),
                                       testing::KeyUp(rdk::Alt_L)));
}

}  // namespace
}  // namespace vopa
