#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xrtc/xrtc.h"

// A fake of the xrtc C interface for the wrapper tests: plain reference-
// counted objects that count every call and every live object, and events
// that the test fires. Objects keep the registrations of their events the
// way the library does (the logging handle excepted: its caller owns them).
namespace vopa::testing::counting_xrtc {

// Calls into the fake since the last Reset, and the objects alive now.
int64_t Calls();
int64_t LiveObjects();
int64_t LiveRegistrations();
void Reset();

// References held on `handle` (0 when it is gone: only for live handles).
int32_t References(const void* handle);

XRTC_DataChannelOpaque* CreateDataChannel(const std::string& label, int32_t state);
// Calls the current registration of the event, as a library thread would.
void FireMessage(XRTC_DataChannelOpaque* channel, const std::string& bytes);
void FireStateChange(XRTC_DataChannelOpaque* channel, int32_t state);
void FireBufferedAmountChange(XRTC_DataChannelOpaque* channel, uint64_t amount);
void FireSendAsyncError(XRTC_DataChannelOpaque* channel, const std::string& message);
// The messages sent on `channel`.
std::vector<std::string> Sent(XRTC_DataChannelOpaque* channel);

void FireLog(XRTC_LoggingOpaque* logging, const char* line);
// The level of the last XRTC_Logging_Create.
int32_t LastLoggingLevel();

}  // namespace vopa::testing::counting_xrtc
