/*
 * Reads, checks and stores the proxy preferences. Stored turns the preferences into fields,
 * CanApplyOrReset compares edited fields with them and checks the address, and Apply writes the
 * fields back. The form keeps no copy of its own, so each call sees the current preferences. Apply
 * does not validate, so CanApplyOrReset has to be asked first.
 */
#include "ui/settings/proxy_settings_form.h"

#include "contacts/preference_keys.h"

namespace vopa {
namespace {

constexpr int kMaxHostLength = 511;
constexpr uint32_t kMaxPort = 65535;

// The leading decimal number of the text, 0 when there is none; above
// kMaxPort when it is too large to be a port.
uint32_t LeadingPort(const QString& text) {
    uint32_t port = 0;
    for (const QChar c : text) {
        if (c < '0' || c > '9') break;
        port = port * 10 + static_cast<uint32_t>(c.unicode() - '0');
        // Stopping here keeps the number from overflowing: before a step it is at most 65535, so
        // one step gives at most 655359, however long the text is.
        if (port > kMaxPort) return kMaxPort + 1;
    }
    return port;
}

}  // namespace

ProxyType ProxyTypeOfIndex(int index) {
    switch (index) {
        case 1: return ProxyType::kHttps;
        case 2: return ProxyType::kSocks5;
        // Index 0 lands here, and so does an index outside the list, such as -1 for no selection.
        default: return ProxyType::kNone;
    }
}

// The inverse of ProxyTypeOfIndex: the stored values start at 1 and the indexes at 0, so kSocks5
// (3) is entry 2.
int IndexOfProxyType(ProxyType type) { return static_cast<int>(type) - 1; }

bool IsValidProxyAddress(const QString& address) {
    // Lower case lets the scheme test below catch "HTTP:" too; the caller's text is unchanged.
    const QString text = address.trimmed().toLower();
    QString host;
    QString portText;
    if (text.startsWith('[')) {
        const int close = text.indexOf(']');
        if (close < 0) return false;
        host = text.mid(1, close - 1);
        // Without a colon right after the bracket the port stays empty and the address fails, as
        // in "[fe80::1]3128".
        if (text.mid(close + 1, 1) == ":") portText = text.mid(close + 2);
    } else if (text.count(':') == 1) {
        const int colon = text.indexOf(':');
        host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        // No colon, or several outside brackets: no port is taken, so "proxy" and "a:b:80" both
        // fail at the port test.
        host = text;
    }
    if (host.size() > kMaxHostLength) return false;
    const uint32_t port = LeadingPort(portText);
    if (port == 0 || port > kMaxPort) return false;
    return !host.isEmpty() && !host.contains('/') && !host.contains("http:");
}

ProxyFields ProxySettingsForm::Stored() const {
    ProxyFields fields;
    const uint32_t code = preferences_.GetDword(preference_keys::kProxyType, 0);
    // A missing or unknown code keeps the default type, kNone.
    if (code == static_cast<uint32_t>(ProxyType::kHttps) || code == static_cast<uint32_t>(ProxyType::kSocks5)) {
        fields.type = static_cast<ProxyType>(code);
    }
    fields.address = QString::fromStdString(preferences_.GetProxyAddress());
    fields.username = QString::fromStdString(preferences_.GetProxyUsername());
    fields.password = QString::fromStdString(preferences_.GetProxyPassword());
    return fields;
}

bool ProxySettingsForm::CanApplyOrReset(const ProxyFields& fields) const {
    // Compares the raw code, not Stored().type, which would show a missing code (0) as kNone (1)
    // and hide the difference.
    const bool typeChanged =
        static_cast<uint32_t>(fields.type) != preferences_.GetDword(preference_keys::kProxyType, 0);
    if (fields.type == ProxyType::kNone) return typeChanged;
    const ProxyFields stored = Stored();
    const bool textsChanged = fields.address != stored.address || fields.username != stored.username ||
                              fields.password != stored.password;
    return (typeChanged || textsChanged) && IsValidProxyAddress(fields.address);
}

void ProxySettingsForm::Apply(const ProxyFields& fields) {
    preferences_.SetDword(preference_keys::kProxyType, static_cast<uint32_t>(fields.type));
    const bool withProxy = fields.type != ProxyType::kNone;
    // The blanks that IsValidProxyAddress tolerates are removed here; user name and password keep
    // theirs.
    preferences_.SetProxyAddress(withProxy ? fields.address.trimmed().toStdString() : std::string());
    preferences_.SetProxyUsername(withProxy ? fields.username.toStdString() : std::string());
    preferences_.SetProxyPassword(withProxy ? fields.password.toStdString() : std::string());
}

bool ProxySettingsForm::ShowsAddressError(const ProxyFields& fields) {
    return FieldsEnabled(fields.type) && !fields.address.isEmpty() && !IsValidProxyAddress(fields.address);
}

}  // namespace vopa
