/*
 * Builds the message anew on each call from the build's version and what the system reports.
 */
#include "ui/shell/client_info.h"

#include <fmt/format.h>

#include "base/system/computer_name.h"
#include "base/system/os_version.h"
#include "ui/shell/client_version.h"

namespace vopa {

connect::ClientInfo MakeClientInfo() {
    connect::ClientInfo info;
    info.set_client_type(connect::ClientInfo::CLIENT_TYPE_1);
    info.set_version(ClientVersion());
    info.set_client_variant(connect::ClientInfo::CLIENT_VARIANT_3);
    connect::OSInfo& os = *info.mutable_os_info();
    os.set_os_type(connect::OSInfo::OS_TYPE_WIN);
    const OSVersion version = GetOSVersion();
    os.set_version(fmt::format("{}.{}.{}", version.major, version.minor, version.build));
    // Set even when the text is empty, so the field still counts as present in the message, which
    // has_text_3 can tell from unset.
    os.set_text_3(version.text);
    os.set_computer_name(LocalComputerName());
    os.set_is_server(version.isServer);
    return info;
}

}  // namespace vopa
