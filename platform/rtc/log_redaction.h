#pragma once

#include <string>

namespace vopa::platform {

// A libwebrtc log line without the secrets of session descriptions it may
// quote: ICE passwords (of descriptions and of candidates) and DTLS
// fingerprints.
std::string RedactSecrets(std::string line);

}  // namespace vopa::platform
