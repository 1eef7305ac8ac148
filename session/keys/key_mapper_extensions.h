#pragma once

#include <memory>
#include <vector>

#include "contacts/proto/input_profiles.pb.h"
#include "session/keys/key_mapper.h"

namespace vopa {

// The extension chain of a computer's input profile, in running order: the
// modified-key extension, one conversion per enabled key mapping, then the
// modifier deferral. A profile with conversions off gets neither
// conversions nor deferral.
std::vector<std::unique_ptr<KeyMapper::KeyMapperExt>> MakeKeyMapperExtensions(const client::InputProfile& profile);

}  // namespace vopa
