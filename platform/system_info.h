#pragma once

#include <string>

namespace vopa::platform {

// The running kernel's release text, such as "6.1.0-18-amd64"; empty when
// it cannot be read.
std::string KernelRelease();

// The VARIANT_ID of the system's os-release file (/etc/os-release, else
// /usr/lib/os-release), such as "server" or "workstation"; empty when the
// system names none.
std::string OsVariantId();

// The value of `key` in an os-release text: the last "key=value" line, with
// one level of quotes and backslash escapes removed; empty when absent.
std::string OsReleaseValue(const std::string& text, const std::string& key);

// The machine's host name as the system keeps it; empty when it cannot be read.
std::string HostName();

}  // namespace vopa::platform
