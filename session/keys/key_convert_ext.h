#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/keys/key_mapper.h"

namespace vopa {

// Turns a local key combination into another one on the remote computer,
// for example Alt+F4 into WinLeft+Q for a Mac. While matched, the display
// window wants every key.
class KeyConvertExt : public KeyMapper::KeyMapperExt {
public:
    struct Settings {
        uint32_t fromSideModifiers = 0;   // must be held; 0 when the group mask applies
        uint32_t fromGroupModifiers = 0;  // used when fromSideModifiers is 0
        uint32_t toModifiers = 0;         // side mask the remote computer gets instead
        // The converted modifiers stay held while the from-modifiers are.
        bool persistent = false;
        int32_t fromRdk = 0;  // the key completing the combination; 0 for none
        int32_t fromScanCode = -1;
        int32_t toRdk = 0;  // 0 for a conversion of modifiers only
    };

    explicit KeyConvertExt(const Settings& settings) : settings_(settings) {}

    void Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) override;
    std::unique_ptr<KeyMapperExt> Clone() const override { return std::make_unique<KeyConvertExt>(*this); }
    int32_t GetType() const override { return kType; }
    std::string GetName() const override { return "Convert"; }

    bool IsMatched() const { return matched_; }
    const Settings& settings() const { return settings_; }

    static constexpr int32_t kType = 0;

private:
    struct Condition {
        bool exact;
        bool subset;
    };

    Condition ModifierCondition(const KeyMapper::KeyState& local) const;
    bool HasFromKey() const { return settings_.fromRdk != 0 || settings_.fromScanCode != -1; }
    bool FromKeyHeld(const KeyMapper::KeyState& local) const;
    uint32_t FromSideBits() const;
    void Match(KeyMapper& mapper, KeyMapper::ExtEvent& event);
    void WhileMatched(KeyMapper& mapper, KeyMapper::ExtEvent& event);
    bool AnotherConversionMatched(const KeyMapper& mapper) const;

    Settings settings_;
    bool matched_ = false;
    // Modifiers pressed again remotely when a non-persistent match ends.
    uint32_t restoreModifiers_ = 0;
};

}  // namespace vopa
