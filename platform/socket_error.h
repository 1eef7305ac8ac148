#pragma once

namespace vopa::platform {

// Socket errors reach the user as the Windows socket numbers (10061
// connection refused, 10060 timed out, ...); this is the one place that maps
// an errno value to them. A value without a Windows socket equivalent is
// returned unchanged.
int WinsockErrorFromErrno(int error);

// WinsockErrorFromErrno of the calling thread's errno.
int LastSocketError();

}  // namespace vopa::platform
