#include "transport/identity/connect_identity.h"

#include "base/logging/log.h"
#include "contacts/preferences.h"
#include "transport/certificates/self_signed_certificate.h"

namespace {

const std::shared_ptr<vopa::LogComponent>& PcServerLogComponent() {
    static const std::shared_ptr<vopa::LogComponent> component = vopa::Logger::Instance()->GetComponent("pc.server");
    return component;
}

}  // namespace

bool GenerateConnectIdentity(std::string* certificate, std::string* key) {
    CertificateHolder holder;
    std::string newKey;
    if (!GenerateSelfSignedCertificate("vopa", &holder, &newKey)) {
        VOPA_LOG_ERROR(PcServerLogComponent(), "Unable to generate identity");
        return false;
    }
    std::string der;
    if (!CertificateToDer(holder, &der)) {
        // A key without its certificate is no identity: report it, keep neither.
        VOPA_LOG_ERROR(PcServerLogComponent(), "Could not convert cert to der");
        return false;
    }
    *certificate = std::move(der);
    *key = std::move(newKey);
    return true;
}

bool LoadOrCreateConnectIdentity(vopa::Preferences& preferences, std::string* certificate, std::string* key) {
    if (preferences.GetConnectIdentity(certificate, key)) return true;
    if (!GenerateConnectIdentity(certificate, key)) return false;
    preferences.SetConnectIdentity(*certificate, *key);
    return true;
}
