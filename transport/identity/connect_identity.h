#pragma once

#include <string>

namespace vopa {
class Preferences;
}

// The DTLS identity every peer connection of this device presents: a
// self-signed certificate for "vopa" (DER) and its private key (DER). False,
// with both outputs untouched, when either could not be made.
bool GenerateConnectIdentity(std::string* certificate, std::string* key);

// The identity kept in the secure preferences; when either half is missing a
// new one is generated and stored. False only when none could be generated.
bool LoadOrCreateConnectIdentity(vopa::Preferences& preferences, std::string* certificate, std::string* key);
