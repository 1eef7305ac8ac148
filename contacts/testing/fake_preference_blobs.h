#pragma once

#include <map>
#include <optional>
#include <string>

#include "base/streams/base64.h"
#include "base/streams/growable_memory_stream.h"
#include "base/streams/static_memory_stream.h"
#include "contacts/preference_blobs.h"

namespace vopa::testing {

// Blob values in memory, kept as base64 text the way the preferences store
// keeps them in the registry.
class FakePreferenceBlobs : public PreferenceBlobs {
public:
    std::string GetBlob(const std::string& name, const std::string& defaultBase64) const override {
        const auto found = texts_.find(name);
        GrowableMemoryStream bytes(kBase64DecodeLimit);
        Base64Decode(found == texts_.end() ? defaultBase64 : found->second, bytes);
        if (bytes.Available() == 0) return {};
        return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Available());
    }
    void SetBlob(const std::string& name, const std::string& bytes) override {
        StaticMemoryStream stream{std::string_view(bytes)};
        std::string text;
        stream.ReadAllAsBase64(text);
        texts_[name] = text;
    }
    void DeleteValue(const std::string& name) override { texts_.erase(name); }

    // The stored text itself, as another program could have left it.
    void SetText(const std::string& name, const std::string& text) { texts_[name] = text; }
    std::optional<std::string> Text(const std::string& name) const {
        const auto found = texts_.find(name);
        if (found == texts_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<std::string, std::string> texts_;
};

}  // namespace vopa::testing
