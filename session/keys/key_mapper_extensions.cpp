/*
 * Translates a stored input profile into the list of extensions that a KeyMapper runs. Each
 * enabled mapping becomes the settings of one conversion, with markers for unknown values and
 * implied persistence resolved here. The order of the list matters, because the mapper passes each
 * input through it from front to back.
 */
#include "session/keys/key_mapper_extensions.h"

#include "session/keys/case_maps.h"
#include "session/keys/key_convert_ext.h"
#include "session/keys/key_mod_defer_ext.h"
#include "session/keys/key_use_modified_key_ext.h"
#include "session/keys/modifier_tables.h"

namespace vopa {
namespace {

constexpr uint32_t kNoScanCode = 0xFFFFFFFF;
constexpr uint32_t kAltLeftBit = 0x10;
constexpr uint32_t kWinLeftBit = 0x40;

std::unique_ptr<KeyConvertExt> MakeConversion(const client::InputProfileKeyboardMapping& mapping) {
    KeyConvertExt::Settings settings;
    // Side modifiers win when both masks are set; the group mask is then ignored and keeps its
    // default.
    if (mapping.from_side_modifiers() != 0) {
        settings.fromSideModifiers = mapping.from_side_modifiers();
    } else {
        settings.fromGroupModifiers = mapping.from_modifiers();
    }
    settings.toModifiers = mapping.to_modifiers();
    settings.fromRdk = static_cast<int32_t>(mapping.from_key());
    // A target stored as capital 0x51 is sent as 0x71.
    settings.toRdk = static_cast<int32_t>(keys::KeysymToLower(mapping.to_key()));
    // App switchers (Alt+Tab, Win+Tab) stay held while their modifiers are.
    const bool appSwitcher = mapping.to_key() == static_cast<uint32_t>(keys::rdk::Tab) &&
                             (mapping.to_modifiers() == kAltLeftBit || mapping.to_modifiers() == kWinLeftBit);
    // A mapping without a source key has only modifiers to follow, so it is always persistent. The
    // switcher test needs an exact mask: 0x10 with Tab qualifies, 0x11 does not.
    settings.persistent = mapping.persistent() || mapping.from_key() == 0 || appSwitcher;
    settings.fromScanCode = mapping.from_scan_code() == kNoScanCode ? -1 : static_cast<int32_t>(mapping.from_scan_code());
    return std::make_unique<KeyConvertExt>(settings);
}

}  // namespace

std::vector<std::unique_ptr<KeyMapper::KeyMapperExt>> MakeKeyMapperExtensions(const client::InputProfile& profile) {
    std::vector<std::unique_ptr<KeyMapper::KeyMapperExt>> chain;
    if (profile.modified_key_modifier() != 0) {
        // A code that names no side modifier adds no extension.
        if (const auto modifier = keys::FindSideModifier(static_cast<int32_t>(profile.modified_key_modifier()))) {
            chain.push_back(std::make_unique<KeyUseModifiedKeyExt>(modifier->sideBit));
        }
    }
    const client::InputProfileKeyboardMappings& mappings = profile.keyboard_mappings();
    // Returning here still keeps the modified-key extension added above.
    if (!mappings.conversions_enabled()) return chain;
    for (const client::InputProfileKeyboardMapping& mapping : mappings.mappings()) {
        if (mapping.enabled()) chain.push_back(MakeConversion(mapping));
    }
    if (!mappings.no_modifier_defer()) {
        chain.push_back(std::make_unique<KeyModDeferExt>(keys::GroupToSideMask(keys::kAltGroup | keys::kWinGroup),
                                                         KeyModDeferExt::kDefaultDelayMs));
    }
    return chain;
}

}  // namespace vopa
