#pragma once

#include <cstdint>
#include <memory>

#include "base/logging/log_component.h"
#include "peer/xrtc/object.h"
#include "peer/xrtc/scoped_callback.h"

namespace xrtc {

// The library's log lines, written to the component "wrtc2" at info. Made
// once per process and kept.
class Logging : public Object<XRTC_LoggingOpaque> {
public:
    Logging();
    ~Logging() override;

    // The library level that a "wrtc2" level asks for.
    static int32_t LibraryLevel(int32_t componentLevel);

private:
    ScopedCallback onLog_;
    std::shared_ptr<vopa::LogComponent> log_;
};

}  // namespace xrtc
