#pragma once

#include <string>

namespace vopa {

// The blob values of the preferences store: bytes kept as base64 text under
// a value name.
class PreferenceBlobs {
public:
    virtual ~PreferenceBlobs() = default;

    // The stored bytes, or the bytes of `defaultBase64` when the value is
    // absent; empty when the text does not decode or decodes to more than
    // 2 MiB.
    virtual std::string GetBlob(const std::string& name, const std::string& defaultBase64) const = 0;
    virtual void SetBlob(const std::string& name, const std::string& bytes) = 0;
    virtual void DeleteValue(const std::string& name) = 0;
};

}  // namespace vopa
