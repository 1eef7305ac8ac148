#pragma once

#include <string>

namespace vopa {

class PreferenceBlobs;

// The certificate each direct computer presented at its first connection,
// kept in the user's preferences under the computer's UniqueId, so that a
// later connection accepts that certificate only.
class HostCertificatePins {
public:
    explicit HostCertificatePins(PreferenceBlobs& preferences) : preferences_(preferences) {}

    // The pinned certificate's DER; empty when none is pinned.
    std::string Get(const std::string& uniqueId) const;
    void Store(const std::string& uniqueId, const std::string& der);
    // The next connection trusts the certificate it is shown, as the first did.
    void Clear(const std::string& uniqueId);

private:
    static std::string ValueName(const std::string& uniqueId);

    PreferenceBlobs& preferences_;
};

}  // namespace vopa
