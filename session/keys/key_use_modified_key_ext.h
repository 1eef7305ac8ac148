#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "session/keys/key_mapper.h"

namespace vopa {

// Keeps one modifier key from reaching the remote computer while it is held
// for typing; mouse clicks made while it is held do get it.
class KeyUseModifiedKeyExt : public KeyMapper::KeyMapperExt {
public:
    static constexpr int32_t kType = 2;

    // The side bit of one modifier key.
    explicit KeyUseModifiedKeyExt(uint32_t modifierMask) : modifierMask_(modifierMask) {}

    void Process(KeyMapper& mapper, KeyMapper::ExtEvent& event) override;
    std::unique_ptr<KeyMapperExt> Clone() const override { return std::make_unique<KeyUseModifiedKeyExt>(*this); }
    int32_t GetType() const override { return kType; }
    std::string GetName() const override { return "ModifiedKey"; }

    uint32_t modifierMask() const { return modifierMask_; }

private:
    uint32_t modifierMask_;
};

}  // namespace vopa
