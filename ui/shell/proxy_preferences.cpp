#include "ui/shell/proxy_preferences.h"

#include "contacts/preferences.h"

namespace vopa {

ConnectProxySettings ProxySettingsFromPreferences(const Preferences& preferences) {
    ConnectProxySettings settings;
    settings.type = static_cast<ConnectProxyType>(preferences.GetProxyType());
    settings.address = preferences.GetProxyAddress();
    settings.username = preferences.GetProxyUsername();
    settings.password = preferences.GetProxyPassword();
    return settings;
}

}  // namespace vopa
