#pragma once

#include <memory>

namespace vopa {
class LogComponent;
}

// The process-wide "net.cert" component of every certificate operation.
const std::shared_ptr<vopa::LogComponent>& NetCertLogComponent();
