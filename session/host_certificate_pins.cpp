/*
 * Keeps one preference blob per computer; storing, reading and clearing all go through ValueName,
 * so a pin written for an id is found and deleted under that same id.
 */
#include "session/host_certificate_pins.h"

#include "contacts/preference_blobs.h"

namespace vopa {

std::string HostCertificatePins::Get(const std::string& uniqueId) const {
    return preferences_.GetBlob(ValueName(uniqueId), "");
}

void HostCertificatePins::Store(const std::string& uniqueId, const std::string& der) {
    preferences_.SetBlob(ValueName(uniqueId), der);
}

void HostCertificatePins::Clear(const std::string& uniqueId) { preferences_.DeleteValue(ValueName(uniqueId)); }

std::string HostCertificatePins::ValueName(const std::string& uniqueId) { return "HostCertificate." + uniqueId; }

}  // namespace vopa
