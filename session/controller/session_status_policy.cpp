/*
 * Decides, without any interface of its own, how a session's failure is handled and worded.
 * IsTransientFailure() sorts failures by error domain and code, and SilentReconnects spends its
 * one allowance on those that pass. The remaining functions fill in texts for the dialogs or
 * decide on the screen-sharing offer.
 */
#include "session/controller/session_status_policy.h"

#include <algorithm>
#include <initializer_list>

#include "transport/transport_base.h"

namespace vopa {
namespace {

constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kCloudConnection = 1;
constexpr uint32_t kHostAsksItsUser = 0x40;

bool OneOf(int32_t code, std::initializer_list<int32_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Replaces the first %1 only; a name that itself contains %1 is not expanded again.
std::string Named(std::string text, const std::string& name) {
    const size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace

bool IsTransientFailure(const SessionFailure& failure) {
    switch (failure.errorDomain) {
        case kTcpTransportId:
            return OneOf(failure.transportError,
                         {10049, 10050, 10051, 10052, 10053, 10054, 10060, 10061, 10064, 10065, 2, 11, 32});
        case kJingleTunnelTransportId:
            return OneOf(failure.transportError, {0, 2, 3, 5, 8, 10053, 10054, 10065, 50000});
        default:
            // Reached only outside the two transport domains: a TCP failure with error 9 is final
            // even when errorCode is 2.
            return failure.protocolTypeCode == kCorranProtocol && failure.errorCode == 2;
    }
}

bool SilentReconnects::TakeFor(const SessionFailure& failure) {
    // A failure that is not transient leaves the allowance untouched, so a later transient one can
    // still use it.
    if (!allowed_ || !IsTransientFailure(failure)) return false;
    allowed_ = false;
    return true;
}

DialogTexts CredentialPromptTexts(int32_t action, const std::string& displayName) {
    switch (action) {
        case kFailureAskMacCredentials:
            return {"Mac Credentials", Named("Enter Mac credentials for %1", displayName), ""};
        case kFailureAskWindowsCredentials:
            return {"Windows Credentials", Named("Enter Windows credentials for %1", displayName), ""};
        default:
            return {"Computer Credentials", Named("Enter computer credentials for %1", displayName), ""};
    }
}

bool OffersScreenShare(int32_t connectionTypeCode, bool hasProtocol, uint32_t capabilityBits) {
    return connectionTypeCode == kCloudConnection && hasProtocol && (capabilityBits & kHostAsksItsUser) != 0;
}

DialogTexts OfflineNotice(const std::string& displayName, const std::vector<std::string>& accountIds) {
    DialogTexts notice;
    notice.text = displayName + " is offline";
    notice.informativeText = displayName + " is not online. Make sure it is turned on and running Vopa Connect";
    // The first non-empty id wins: {"", "a", "b"} names "a". With none, the shorter wording set
    // above stays.
    const auto account = std::find_if(accountIds.begin(), accountIds.end(), [](const std::string& id) { return !id.empty(); });
    if (account != accountIds.end())
        notice.informativeText = displayName +
                                 " is not online. Make sure it is turned on, running Vopa Connect and logged into " +
                                 *account;
    notice.windowTitle = "Error connecting to " + displayName;
    return notice;
}

DialogTexts ErrorDialogTexts(const std::string& title, const std::string& message, const std::string& displayName) {
    return {"Error connecting to " + displayName, title, message};
}

}  // namespace vopa
