#pragma once

#include <cstdint>
#include <string>

namespace vopa {

// The operating system's version: here the running kernel's release
// (major.minor.patch, the patch level standing in for the build number).
struct OSVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    std::string text;  // left empty by QueryOSVersion
    bool isServer = false;

    friend bool operator==(const OSVersion&, const OSVersion&) = default;
};

// Reads the version now; all zeros when it cannot be read.
OSVersion QueryOSVersion();

// The version read by the first call in the process.
OSVersion GetOSVersion();

// The version in a kernel release text such as "6.1.0-18-amd64": the leading
// numbers of its first three dot-separated fields, 0 where one is missing.
// `variantId` is the system's os-release VARIANT_ID; "server" marks a
// server edition.
OSVersion ParseOSVersion(const std::string& kernelRelease, const std::string& variantId);

}  // namespace vopa
