#include "contacts/input_profile_helper.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/logging/log.h"
#include "base/streams/base64.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "contacts/delimited_message.h"
#include "contacts/preference_keys.h"

namespace vopa {

InputProfileHelper& InputProfileHelper::Instance() {
    static InputProfileHelper helper(Preferences::Instance());
    return helper;
}

InputProfileHelper::InputProfileHelper(Preferences& preferences)
    : log_(Logger::Instance()->GetComponent("inputprofile_helper")), preferences_(preferences) {}

bool InputProfileHelper::Load() {
    const std::string bytes = preferences_.GetInputProfilesBlob();
    if (bytes.empty()) return false;
    // Parsed aside, so a frame that does not parse leaves the profiles alone.
    client::InputProfiles stored;
    StaticMemoryStream stream{std::string_view(bytes)};
    if (ReadDelimitedMessage(log_, stream, stored) != proto::FrameStatus::Parsed) return false;
    profiles_ = std::move(stored);
    return true;
}

void InputProfileHelper::Save() {
    // No more than a blob can hold when it is read back.
    GrowableMemoryStream frame(kBase64DecodeLimit);
    const bool written = WriteDelimitedMessage(profiles_, frame);
    const std::string bytes(reinterpret_cast<const char*>(frame.Data()), frame.Available());
    if (!written) {
        VOPA_LOG_ERROR(log_, "Default input profile conversion status: {}, length: {}, string:{}", written,
                       bytes.size(), bytes);
        return;
    }
    preferences_.SetBlob(preference_keys::kInputProfiles, bytes);
    Load();
}

}  // namespace vopa
