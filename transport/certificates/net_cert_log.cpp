/*
 * Looks up the log component on the first call and returns the same shared pointer afterwards.
 */
#include "transport/certificates/net_cert_log.h"

#include "base/logging/log_component.h"
#include "base/logging/logger.h"

const std::shared_ptr<vopa::LogComponent>& NetCertLogComponent() {
    static const std::shared_ptr<vopa::LogComponent> component = vopa::Logger::Instance()->GetComponent("net.cert");
    return component;
}
