#pragma once

#include <string>
#include <string_view>

namespace vopa::platform {

enum class KeyringStatus {
    Ok,
    NotFound,      // the service answered and holds no such item
    NoSessionBus,  // DBUS_SESSION_BUS_ADDRESS is not set (a headless login)
    Unreachable,   // the bus or the service on it does not answer, or the keyring is locked
};

// One item of the keyring: a schema of the program's own, one attribute that
// tells its items apart, and the label the keyring's manager shows.
struct KeyringItem {
    std::string schema;
    std::string attribute;
    std::string value;
    std::string label;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret, on
// the session bus named by DBUS_SESSION_BUS_ADDRESS. Without that variable no
// bus is tried, so nothing starts a bus or a keyring daemon of its own.
// Calls block for at most the D-Bus call timeout. `error` tells why a call
// was Unreachable.
KeyringStatus LookupSecret(const KeyringItem& item, std::string* secret, std::string* error);
// Stores in the default collection, replacing an item of the same attribute.
KeyringStatus StoreSecret(const KeyringItem& item, std::string_view secret, std::string* error);
// Removes the items of the attribute's value; NotFound when there was none.
KeyringStatus DeleteSecret(const KeyringItem& item, std::string* error);

}  // namespace vopa::platform
