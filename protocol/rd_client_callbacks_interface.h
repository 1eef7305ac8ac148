#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class RDClientBase;

namespace vopa {
class RDPointer;
}

// How a protocol client reports to its session; every call passes the client
// itself as `sender` and arrives on the session pump.
class RDClientCallbacksInterface {
public:
    virtual ~RDClientCallbacksInterface() = default;

    // The protocol failed or was refused; `text` may be null.
    virtual void OnRDError(RDClientBase* /*sender*/, int32_t /*code*/, int32_t /*subcode*/, const char* /*text*/) {}
    // The remote displays or the selected one changed.
    virtual void OnDisplaysChanged(RDClientBase* /*sender*/) {}
    virtual void OnPointerChanged(RDClientBase* /*sender*/, const std::string& /*id*/,
                                  std::shared_ptr<vopa::RDPointer> /*pointer*/) {}
    virtual void OnPointerSelected(RDClientBase* /*sender*/, const std::string& /*id*/) {}
    virtual void OnPointerFlag(RDClientBase* /*sender*/, bool /*flag*/) {}
    virtual void OnPointerMoved(RDClientBase* /*sender*/, int32_t /*x*/, int32_t /*y*/) {}
    // The remote side finished its initial exchange.
    virtual void OnServerInitialized(RDClientBase* /*sender*/) {}
    // Clipboard formats as bits: 0x1 text, 0x2 HTML, 0x4 RTF.
    virtual void OnRemoteClipboardAvailable(RDClientBase* sender, uint32_t formats) = 0;
    virtual void OnRemoteClipboardData(RDClientBase* sender, const void* data, size_t size, uint32_t format) = 0;
    virtual void OnLocalClipboardRequested(RDClientBase* sender, uint32_t format) = 0;
};
