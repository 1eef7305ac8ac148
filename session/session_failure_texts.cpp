/*
 * Maps a recorded failure to an action and, where a message is to be shown, to its texts. The
 * checks run in order of precedence: a reconnect, a request for credentials, any other protocol
 * error, and last a transport failure. The helpers only fill in texts; the action follows from
 * which branch was taken and whether both texts ended up filled.
 */
#include "session/session_failure_texts.h"

#include <fmt/format.h>

#include "transport/transport_base.h"

namespace vopa {
namespace {

// The first constant is a protocol type; the three after it are error codes that are compared only
// when the failure has that type.
constexpr int32_t kCorranProtocol = 2;
constexpr int32_t kCredentialsWanted = 1;
constexpr int32_t kTooManyLoginAttempts = 3;
constexpr int32_t kScreenSharingRefused = 6;

// Returns the message and leaves `title` as the caller set it, except for subcode 5, which
// replaces it. Subcodes outside 2 to 6, including 0, get the text with the number.
std::string ScreenSharingMessage(const SessionFailure& failure, std::string& title) {
    switch (failure.errorSubcode) {
        case 2:
            return "The user declined the screen sharing request";
        case 3:
            return "The user did not respond to the screen sharing request";
        case 4:
            return "A user is currently not available to accept the screen sharing request";
        case 5:
            title = "Another user has logged in";
            return fmt::format(
                "The connection was closed because another user has started using the computer. After you connect, "
                "make sure you log into your computer using the same user account you used to log in via Corran ({}).",
                failure.fullUserName);
        case 6:
            return "The remote computer does not support screen sharing requests";
        default:
            return fmt::format("An unknown error occured: {}", failure.errorSubcode);
    }
}

void DescribeProtocolError(const SessionFailure& failure, std::string& title, std::string& message) {
    title = "Protocol problem";
    // The generic text stands for other protocol types and for codes without a text of their own:
    // code 9 with subcode 1 gives "Error code = 9, suberror = 1".
    message = fmt::format("Error code = {}, suberror = {}", failure.errorCode, failure.errorSubcode);
    if (failure.protocolTypeCode != kCorranProtocol) return;
    if (failure.errorCode == kScreenSharingRefused) {
        // Set before the call, which may overwrite it; the other way round, the title for subcode
        // 5 would be lost.
        title = "Unable to start screen sharing";
        message = ScreenSharingMessage(failure, title);
    } else if (failure.errorCode == kTooManyLoginAttempts) {
        title = "Unable to login";
        message = "There were too many incorrect login attempts. Please wait for a while and try again later.";
    }
}

// Empty when the generic text serves.
std::string TransportMessage(const SessionFailure& failure) {
    // Transport error numbers have meaning only within their domain, so the domain is tested along
    // with the number.
    if (failure.errorDomain == kJingleTunnelTransportId) {
        if (failure.transportError == 3) return "There was a problem connecting to the remote computer. Try connecting again.";
        if (failure.transportError == 4) return "The remote computer does not support the requested service.";
    }
    if (failure.errorDomain == kTcpTransportId && failure.transportError == kHostNameTooLongError)
        return "The computer's host name is longer than 255 characters. Correct it in the computer's settings.";
    if (failure.errorDomain == kSslTransportId && failure.transportError == kHostIdentityChangedError)
        return "The remote computer's identity has changed: it presented another certificate than the one it was "
               "first trusted with. Someone may be impersonating it. If the computer was reinstalled, forget its "
               "certificate and connect again.";
    return {};
}

}  // namespace

int32_t DescribeSessionFailure(const SessionFailure& failure, std::string& title, std::string& message) {
    title.clear();
    message.clear();
    // Returns with both texts empty, as do the credential requests below; the caller has only the
    // action to go by.
    if (failure.reconnectNow) return kFailureReconnect;
    // Has to precede the general protocol branch, which would otherwise show this code as a
    // "Protocol problem".
    if (failure.protocolTypeCode == kCorranProtocol && failure.errorCode == kCredentialsWanted) {
        if (failure.osTypeCode == 2) return kFailureAskMacCredentials;
        if (failure.osTypeCode == 1) return kFailureAskWindowsCredentials;
        return kFailureAskCredentials;
    }
    if (failure.errorCode != 0) {
        // A transport failure recorded alongside is ignored here.
        DescribeProtocolError(failure, title, message);
    } else if (failure.errorDomain != 0 && failure.transportError != 0) {
        title = "Unable to connect";
        // An offline computer has its own action and returns with the title set but the message
        // empty, so the final check on empty texts must not be reached.
        if (failure.errorDomain == kJingleTunnelTransportId &&
            (failure.transportError == 2 || failure.transportError == 10065))
            return kFailureComputerOffline;
        message = TransportMessage(failure);
        if (message.empty())
            message = fmt::format("There was an error connecting to the computer. Error code: {0}.{1}",
                                  failure.errorDomain, failure.transportError);
    }
    // With no protocol error, and the domain or the transport error 0, no branch has set a text
    // and the result is kFailureNothing.
    return title.empty() || message.empty() ? kFailureNothing : kFailureShowError;
}

}  // namespace vopa
