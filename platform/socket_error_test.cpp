/*
 * Checks the mapping from errno values to Windows socket numbers: a table of known pairs, values
 * that must come back unchanged, and the variant that reads errno itself.
 */
#include "platform/socket_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using vopa::platform::WinsockErrorFromErrno;

TEST(SocketErrorTest, ErrnoValuesBecomeTheWindowsSocketNumbers) {
    struct Case {
        int error;
        int winsock;
    };
    // EAGAIN and EWOULDBLOCK are one number on Linux, so both rows expect 10035.
    const Case cases[] = {
        {EWOULDBLOCK, 10035}, {EAGAIN, 10035},        {EINPROGRESS, 10036},  {ECONNABORTED, 10053},
        {ECONNRESET, 10054},  {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061}, {ENETUNREACH, 10051},
        {EHOSTUNREACH, 10065}, {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049}, {EAFNOSUPPORT, 10047},
        {ENOTCONN, 10057},    {EINVAL, 10022},        {EACCES, 10013},
    };
    for (const auto& c : cases) EXPECT_EQ(WinsockErrorFromErrno(c.error), c.winsock) << "errno " << c.error;
}

TEST(SocketErrorTest, ValuesWithoutASocketEquivalentPassUnchanged) {
    // Zero means no error and must not turn into one.
    EXPECT_EQ(WinsockErrorFromErrno(0), 0);
    EXPECT_EQ(WinsockErrorFromErrno(ENOENT), ENOENT);
    EXPECT_EQ(WinsockErrorFromErrno(ENOMEM), ENOMEM);
}

TEST(SocketErrorTest, LastSocketErrorReadsErrno) {
    // Set directly before the call, since library calls in between could overwrite errno.
    errno = ECONNREFUSED;
    EXPECT_EQ(vopa::platform::LastSocketError(), 10061);
}

}  // namespace
