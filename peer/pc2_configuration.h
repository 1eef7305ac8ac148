#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "peer/rtc_ice_server.h"
#include "peer/xrtc/rtc_configuration.h"
#include "rtc_base/proxy_info.h"

// How an "rtcv2" connection fills the library's configuration record.
namespace vopa::pc2 {

// The library's field trials as one text, "Name/Value/" per trial in name order.
std::string FieldTrialsText();
// Hands them to the library once per process; later calls do nothing.
void ApplyFieldTrials(const std::shared_ptr<LogComponent>& log);

// The record's candidate selection for the server's mode (libwebrtc's ICE
// transports type).
int32_t IceTransportsMode(int32_t serverMode);

// A url that names "stun" in any case loses every "?transport=udp".
std::string FixIceServerUrl(const std::string& url);
void AddIceServers(xrtc::RTCConfiguration& configuration, const std::vector<RtcIceServer>& servers);

// The record's proxy block: texts cut to their fields, a password too long
// for its field left out (and logged).
XRTC_ProxySettings MakeProxySettings(const std::shared_ptr<LogComponent>& log, const rtc::ProxyInfo& proxy);

// The identity as PEM texts from DER bytes; false (logged) when either does not parse.
bool AddIdentity(const std::shared_ptr<LogComponent>& log, xrtc::RTCConfiguration& configuration,
                 const std::string& certificateDer, const std::string& privateKeyDer);

// Mode, ports, proxy, agent text and the flag bytes every connection sets.
void WriteConnectionSettings(const std::shared_ptr<LogComponent>& log, XRTC_RTCConfiguration& record,
                             int32_t serverMode, int32_t minPort, int32_t maxPort, const rtc::ProxyInfo& proxy);

}  // namespace vopa::pc2
