/*
 * Feeds DescribeSessionFailure one recorded failure per row and compares the action code, title
 * and message that come out. The helper functions build failures with a protocol error, a
 * transport error or both, so the rows also fix which one decides. In these rows a reconnect
 * request wins over both errors, and a protocol error wins over a transport error.
 */
#include "session/session_failure_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace vopa {
namespace {

// One row: the failure to describe and the three results expected. The label becomes part of the
// test name, so it must be unique and hold just letters, digits and underscores.
struct FailureCase {
    const char* label;
    SessionFailure failure;
    int32_t action;
    std::string title;
    std::string message;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FailureCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

// Leaves the transport fields at their defaults. The system type matters to the credentials rows:
// code 1 on protocol type 2 gives action 4, 5 or 3 for system types 0, 1 and 2.
SessionFailure Protocol(int32_t protocolType, int32_t code, int32_t subcode, int32_t osType = 0) {
    SessionFailure failure;
    failure.protocolTypeCode = protocolType;
    failure.osTypeCode = osType;
    // One backslash once unescaped; the share_other_user row expects this name inside its message.
    failure.fullUserName = "LAB\\ada";
    failure.errorCode = code;
    failure.errorSubcode = subcode;
    return failure;
}
SessionFailure Transport(int32_t domain, int32_t error) {
    SessionFailure failure;
    failure.protocolTypeCode = 2;
    failure.errorDomain = domain;
    failure.transportError = error;
    return failure;
}
// Carries two errors with different texts. The protocol error reads "Unable to login", while the
// transport error would read "Unable to connect", so the row shows which was taken.
SessionFailure Both() {
    SessionFailure failure = Protocol(2, 3, 0);
    failure.errorDomain = 2;
    failure.transportError = 10061;
    return failure;
}
// Keeps both errors in place, so action 1 with empty texts shows that the flag is looked at before
// either of them.
SessionFailure Reconnecting() {
    SessionFailure failure = Both();
    failure.reconnectNow = true;
    return failure;
}

class SessionFailureTextsTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SessionFailureTextsTest, GivesTheRowsTitleMessageAndAction) {
    // Filled beforehand so that rows expecting empty texts, such as nothing_recorded, fail if the
    // function leaves its outputs untouched.
    std::string title = "stale";
    std::string message = "stale";
    EXPECT_EQ(DescribeSessionFailure(GetParam().failure, title, message), GetParam().action);
    EXPECT_EQ(title, GetParam().title);
    EXPECT_EQ(message, GetParam().message);
}

// Rows that use this add the domain, a dot and the error: domain 4 with error 9 ends in "4.9".
const char kGenericConnect[] = "There was an error connecting to the computer. Error code: ";

// Some rows differ from another in one input to show what it changes: code 3 is a login problem on
// protocol type 2 but a plain protocol problem on type 1, and error 0 in domain 2 counts as no
// failure.
INSTANTIATE_TEST_SUITE_P(
    Rows, SessionFailureTextsTest,
    ::testing::Values(
        FailureCase{"nothing_recorded", SessionFailure{}, 0, "", ""},
        FailureCase{"reconnect_now_decides_first", Reconnecting(), 1, "", ""},
        FailureCase{"credentials_unknown_os", Protocol(2, 1, 0, 0), 4, "", ""},
        FailureCase{"credentials_windows", Protocol(2, 1, 0, 1), 5, "", ""},
        FailureCase{"credentials_mac", Protocol(2, 1, 0, 2), 3, "", ""},
        FailureCase{"credentials_code_on_vnc_is_a_protocol_problem", Protocol(1, 1, 0), 13, "Protocol problem",
                    "Error code = 1, suberror = 0"},
        FailureCase{"share_declined", Protocol(2, 6, 2), 13, "Unable to start screen sharing",
                    "The user declined the screen sharing request"},
        FailureCase{"share_unanswered", Protocol(2, 6, 3), 13, "Unable to start screen sharing",
                    "The user did not respond to the screen sharing request"},
        FailureCase{"share_nobody", Protocol(2, 6, 4), 13, "Unable to start screen sharing",
                    "A user is currently not available to accept the screen sharing request"},
        FailureCase{"share_other_user", Protocol(2, 6, 5), 13, "Another user has logged in",
                    "The connection was closed because another user has started using the computer. After you "
                    "connect, make sure you log into your computer using the same user account you used to log in "
                    "via Corran (LAB\\ada)."},
        FailureCase{"share_unsupported", Protocol(2, 6, 6), 13, "Unable to start screen sharing",
                    "The remote computer does not support screen sharing requests"},
        FailureCase{"share_unknown_subcode", Protocol(2, 6, 9), 13, "Unable to start screen sharing",
                    "An unknown error occured: 9"},
        FailureCase{"too_many_logins", Protocol(2, 3, 0), 13, "Unable to login",
                    "There were too many incorrect login attempts. Please wait for a while and try again later."},
        FailureCase{"code_3_on_vnc", Protocol(1, 3, 0), 13, "Protocol problem", "Error code = 3, suberror = 0"},
        FailureCase{"unknown_protocol_error", Protocol(2, 42, 7), 13, "Protocol problem",
                    "Error code = 42, suberror = 7"},
        FailureCase{"tcp_refused", Transport(2, 10061), 13, "Unable to connect", std::string(kGenericConnect) + "2.10061"},
        FailureCase{"tunnel_offline", Transport(4, 10065), 14, "Unable to connect", ""},
        FailureCase{"tunnel_peer_gone", Transport(4, 2), 14, "Unable to connect", ""},
        FailureCase{"tunnel_problem", Transport(4, 3), 13, "Unable to connect",
                    "There was a problem connecting to the remote computer. Try connecting again."},
        FailureCase{"tunnel_no_service", Transport(4, 4), 13, "Unable to connect",
                    "The remote computer does not support the requested service."},
        FailureCase{"tunnel_other", Transport(4, 9), 13, "Unable to connect", std::string(kGenericConnect) + "4.9"},
        FailureCase{"domain_without_error", Transport(2, 0), 0, "", ""},
        FailureCase{"host_name_too_long", Transport(2, kHostNameTooLongError), 13, "Unable to connect",
                    "The computer's host name is longer than 255 characters. Correct it in the computer's settings."},
        FailureCase{"host_identity_changed", Transport(3, kHostIdentityChangedError), 13, "Unable to connect",
                    "The remote computer's identity has changed: it presented another certificate than the one it "
                    "was first trusted with. Someone may be impersonating it. If the computer was reinstalled, forget "
                    "its certificate and connect again."},
        FailureCase{"protocol_error_decides_over_transport", Both(), 13, "Unable to login",
                    "There were too many incorrect login attempts. Please wait for a while and try again later."}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vopa
