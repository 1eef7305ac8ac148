#pragma once

#include <list>
#include <string>

#include "platform/xrtc/xrtc.h"

namespace xrtc {

// The library's configuration record with copies of the texts it points
// at, so it stays valid however the caller's texts change.
class RTCConfiguration {
public:
    // The record as the library's defaults fill it.
    RTCConfiguration();
    RTCConfiguration(const RTCConfiguration&) = delete;
    RTCConfiguration& operator=(const RTCConfiguration&) = delete;
    RTCConfiguration(RTCConfiguration&&) = default;
    RTCConfiguration& operator=(RTCConfiguration&&) = default;

    XRTC_RTCConfiguration& record() { return record_; }
    const XRTC_RTCConfiguration& record() const { return record_; }

    // Into the first free one of the record's server slots; dropped when all are taken.
    void AddIceServer(const std::string& url, const std::string& username, const std::string& credential,
                      const std::string& hostname);
    // Into the first free one of the record's identity slots; dropped when all are taken.
    void AddIdentity(const std::string& certificatePem, const std::string& privateKeyPem);

private:
    const char* Keep(std::list<std::string>& texts, const std::string& text);

    XRTC_RTCConfiguration record_{};
    std::list<std::string> serverTexts_;
    std::list<std::string> identityTexts_;
};

}  // namespace xrtc
