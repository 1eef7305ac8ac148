/*
 * Forwards calls to a channel handle and turns its events into calls of the program's functions,
 * with each registration stored in a member of its own. Errors returned by calls are taken over as
 * they are, while handles that come with an event are borrowed and get a reference added.
 */
#include "peer/xrtc/data_channel.h"

#include <utility>

namespace xrtc {

// The channel keeps the label's reference and every registration.
String DataChannel::GetLabel() const { return get() ? String(XRTC_DataChannel_GetLabel(get()), true) : String(); }

// An empty channel gives the same empty Error as a call without a failure, so callers test the
// channel first.
Error DataChannel::SendAsync(const DataBuffer& buffer) {
    return get() ? Error(XRTC_DataChannel_SendAsync(get(), buffer.get()), false) : Error();
}

Error DataChannel::Close() { return get() ? Error(XRTC_DataChannel_Close(get()), false) : Error(); }

void DataChannel::OnMessage(std::function<void(DataBuffer)> function) {
    onMessage_.Register(get(), &XRTC_AddCallback_DataChannel_OnMessage, true,
                        std::function<void(XRTC_DataBufferOpaque*)>(
                            [function = std::move(function)](XRTC_DataBufferOpaque* message) {
                                // The added reference lets the function keep the message after the
                                // event returns.
                                function(DataBuffer(message, true));
                            }));
}

void DataChannel::OnStateChange(std::function<void(int32_t)> function) {
    onStateChange_.Register(get(), &XRTC_AddCallback_DataChannel_OnStateChange, true, std::move(function));
}

void DataChannel::OnBufferedAmountChange(std::function<void(uint64_t)> function) {
    onBufferedAmountChange_.Register(get(), &XRTC_AddCallback_DataChannel_OnBufferedAmountChange, true,
                                     std::move(function));
}

void DataChannel::OnSendAsyncError(std::function<void(Error)> function) {
    onSendAsyncError_.Register(get(), &XRTC_AddCallback_DataChannel_OnSendAsyncError, true,
                               std::function<void(XRTC_ErrorOpaque*)>(
                                   [function = std::move(function)](XRTC_ErrorOpaque* error) {
                                       function(Error(error, true));
                                   }));
}

}  // namespace xrtc
