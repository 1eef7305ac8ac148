#include "ui/shell/open_request.h"

#include "base/logging/log.h"
#include "base/strings/url.h"
#include "contacts/contact_from_url.h"
#include "contacts/masked_link.h"
#include "contacts/server_contact.h"

namespace vopa {

namespace {

constexpr char kLinkScheme[] = "vopa";
constexpr int32_t kServerTypeCode = 1;

}  // namespace

OpenRequestHandler::OpenRequestHandler(std::shared_ptr<LogComponent> log, Open open, UniqueIdTaken taken)
    : log_(std::move(log)), open_(std::move(open)), taken_(std::move(taken)) {}

void OpenRequestHandler::Handle(const std::string& text) const {
    const Url url(text);
    VOPA_LOG_INFO(log_, "Incomming open request: {}", MaskedLink(text));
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
