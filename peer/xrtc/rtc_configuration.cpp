/*
 * Fills the library's configuration record, copying each text into a list and pointing the first
 * free slot at the copies.
 */
#include "peer/xrtc/rtc_configuration.h"

namespace xrtc {

RTCConfiguration::RTCConfiguration() { XRTC_PeerConnectionFactory_RTCConfiguration_Init(&record_); }

// A list does not relocate its elements, so earlier pointers stay good as texts are added or the
// whole configuration is moved. A vector could relocate short strings with their characters.
const char* RTCConfiguration::Keep(std::list<std::string>& texts, const std::string& text) {
    return texts.emplace_back(text).c_str();
}

void RTCConfiguration::AddIceServer(const std::string& url, const std::string& username,
                                    const std::string& credential, const std::string& hostname) {
    for (XRTC_IceServer& slot : record_.ice_servers) {
        // Null marks a free slot. An empty url still takes one, since its copy has a non-null
        // pointer.
        if (slot.url) continue;
        slot.url = Keep(serverTexts_, url);
        slot.username = Keep(serverTexts_, username);
        slot.credential = Keep(serverTexts_, credential);
        slot.hostname = Keep(serverTexts_, hostname);
        return;
    }
}

void RTCConfiguration::AddIdentity(const std::string& certificatePem, const std::string& privateKeyPem) {
    for (XRTC_Identity& slot : record_.identities) {
        if (slot.certificate_pem) continue;
        slot.certificate_pem = Keep(identityTexts_, certificatePem);
        slot.private_key_pem = Keep(identityTexts_, privateKeyPem);
        return;
    }
}

}  // namespace xrtc
