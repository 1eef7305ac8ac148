#pragma once

#include <cstdint>
#include <string>

namespace vopa {

// Transport failures of the session's own. In the TCP domain: the record's
// host name does not fit a host name, so no connection is tried.
inline constexpr int32_t kHostNameTooLongError = 0x10001;
// In the TLS domain: the computer presented another certificate than the one
// it was first trusted with.
inline constexpr int32_t kHostIdentityChangedError = 0x10002;

// What a session keeps of its last failure, and of its computer, to tell
// the user what went wrong.
struct SessionFailure {
    int32_t protocolTypeCode = 0;
    int32_t osTypeCode = 0;
    std::string fullUserName;  // domain\user, or the user alone
    int32_t errorCode = 0;     // the protocol's; 0 none
    int32_t errorSubcode = 0;
    int32_t errorDomain = 0;  // type id of the failing transport; 0 none
    int32_t transportError = 0;
    bool reconnectNow = false;
};

// What the controller does about a failure.
enum SessionFailureAction : int32_t {
    kFailureNothing = 0,
    kFailureReconnect = 1,
    kFailureAskMacCredentials = 3,
    kFailureAskCredentials = 4,
    kFailureAskWindowsCredentials = 5,
    kFailureShowError = 13,
    kFailureComputerOffline = 14,
};

// The failure's title, message and action; a protocol error decides over a
// transport failure. Both texts are emptied first.
int32_t DescribeSessionFailure(const SessionFailure& failure, std::string& title, std::string& message);

}  // namespace vopa
