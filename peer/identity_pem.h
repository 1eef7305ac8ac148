#pragma once

#include <optional>
#include <string>

namespace vopa {

// The Connect identity's DER certificate and private key (of any key type)
// as the PEM texts that WebRTC takes; none when the bytes do not parse.
std::optional<std::string> CertificatePem(const std::string& der);
std::optional<std::string> PrivateKeyPem(const std::string& der);

}  // namespace vopa
