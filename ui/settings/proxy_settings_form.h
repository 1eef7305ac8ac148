#pragma once

#include <QString>

#include <cstdint>

#include "contacts/preferences.h"

namespace vopa {

// The proxy types in the order the type box lists them; the value is the
// stored "ProxyType".
enum class ProxyType : uint32_t { kNone = 1, kHttps = 2, kSocks5 = 3 };

ProxyType ProxyTypeOfIndex(int index);
int IndexOfProxyType(ProxyType type);

// What the Network page's fields hold.
struct ProxyFields {
    ProxyType type = ProxyType::kNone;
    QString address;
    QString username;
    QString password;
};

// "host:port" or "[v6 host]:port", blanks around it allowed: a host without
// "/" or a scheme, shorter than 512 characters, and a port from 1 to 65535.
bool IsValidProxyAddress(const QString& address);

// The proxy preferences behind the Network page. Nothing is written until
// Apply, so unapplied edits are dropped by the next Stored.
class ProxySettingsForm {
public:
    explicit ProxySettingsForm(Preferences& preferences) : preferences_(preferences) {}

    // The stored type (2 HTTPS, 3 SOCKS5, anything else none) and texts.
    ProxyFields Stored() const;
    // Whether Apply and Reset have something to do with these fields. A type
    // that was never applied counts as a change, so a first start can store
    // "no proxy" explicitly.
    bool CanApplyOrReset(const ProxyFields& fields) const;
    // Stores the fields; without a proxy the three texts are stored empty.
    void Apply(const ProxyFields& fields);

    // The address, user name and password are used only with a proxy.
    static bool FieldsEnabled(ProxyType type) { return type != ProxyType::kNone; }
    static bool ShowsAddressError(const ProxyFields& fields);

private:
    Preferences& preferences_;
};

}  // namespace vopa
