#pragma once

// The viewer's side of the cloud against the fake Connect service on
// 127.0.0.1: the service knowing a viewer and a host device, its CA
// trusted, and the viewer's Connect wrapper holding a device identity and
// the viewer's token, as the application has them once signed in.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/task/thread_runner.h"
#include "connect/testing/fake_connect_service.h"
#include "connect/wrapper/connect_wrapper.h"
#include "peer/testing/der_identity.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_for.h"

namespace vopa::testing {

class SignedInViewer {
public:
    // `gui`: the application's thread, for what the wrapper posts there;
    // `serviceOptions`: the fake service's own (ICE servers, faults).
    SignedInViewer(const std::shared_ptr<LogComponent>& log, ThreadRunner* gui,
                   const std::vector<std::string>& serviceOptions = {})
        : service({{"viewer", "token-v"}, {"host", "token-h"}}, serviceOptions),
          wrapper(log, gui, [this] { return ServiceEndpoints{service.address(), "", "", true, false}; },
                  [] { return std::string("viewer"); }) {
        wrapper.server().identityCertificate = identity_.certificate;
        wrapper.server().identityKey = identity_.key;
        wrapper.connect().UpdateAuthTokens(ConnectTokens({SignedInAccount("", "token-v", "", "", "", "", {})}));
    }

    // Asked on the client's signalling thread.
    bool SignedOn() {
        return wrapper.connect().GetSignalingThread()->BlockingCall([&] { return wrapper.connect().IsSignedOn(); });
    }
    // Signs on now instead of at the first session, and waits for it.
    bool SignOn(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        wrapper.connect().SignOn();
        return platform::testing::WaitFor([&] { return SignedOn(); }, limit);
    }

    FakeConnectService service;
    platform::testing::ScopedEnvironment trustServiceCa{"SSL_CERT_FILE", service.caFile()};
    ConnectWrapper wrapper;

private:
    const DerIdentity identity_ = MakeDerIdentity();
};

}  // namespace vopa::testing
