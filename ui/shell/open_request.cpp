#include "ui/shell/open_request.h"

#include "base/logging/log.h"
#include "base/strings/url.h"
#include "contacts/contact_from_url.h"
#include "contacts/server_contact.h"

namespace vopa {

namespace {

constexpr char kLinkScheme[] = "vopa";
constexpr char kMask[] = "XXXX";
constexpr int32_t kServerTypeCode = 1;

// The query with the value of every "authcode" item masked.
std::string MaskedQuery(const std::string& query) {
    std::string masked;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string piece = query.substr(start, end - start);
        const size_t equals = piece.find('=');
        if (equals != std::string::npos && Url::Decode(piece.substr(0, equals)) == "authcode") {
            piece = piece.substr(0, equals + 1) + kMask;
        }
        if (start > 0) masked += '&';
        masked += piece;
        start = end + 1;
    }
    return masked;
}

}  // namespace

std::string MaskedOpenRequest(const std::string& text) {
    Url url(text);
    if (url.scheme.empty()) return text;
    if (!url.password.empty()) url.password = kMask;
    url.query = MaskedQuery(url.query);
    const std::string masked = url.ToString();
    // Never the raw text: it may hold the secrets.
    return masked.empty() ? url.scheme + ":" + kMask : masked;
}

OpenRequestHandler::OpenRequestHandler(std::shared_ptr<LogComponent> log, Open open, UniqueIdTaken taken)
    : log_(std::move(log)), open_(std::move(open)), taken_(std::move(taken)) {}

void OpenRequestHandler::Handle(const std::string& text) const {
    const Url url(text);
    VOPA_LOG_INFO(log_, "Incomming open request: {}", MaskedOpenRequest(text));
    // The parser lower-cases schemes; ours is matched as written.
    if (url.scheme == kLinkScheme && text.rfind(std::string(kLinkScheme) + ":", 0) == 0) {
        if (auto contact = CreateContactFromUrl(url)) open_(contact);
    } else if (url.scheme.empty()) {
        OpenFile(text);
    }
}

void OpenRequestHandler::OpenFile(const std::string& path) const {
    const auto record = ReadContactFile(path, taken_);
    if (!record) {
        VOPA_LOG_ERROR(log_, "Could not open file: {}", path);
        return;
    }
    const auto server = std::dynamic_pointer_cast<ServerContact>(record);
    if (record->GetTypeCode() != kServerTypeCode || !server) {
        VOPA_LOG_ERROR(log_, "Bad contact type - not launching: {}", record->GetTypeCode());
        return;
    }
    open_(server);
}

}  // namespace vopa
