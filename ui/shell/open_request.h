#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "contacts/read_contact_file.h"

namespace vopa {

class ServerContact;

// An open request as the log may show it: a link's password and access code
// ("authcode") read "XXXX"; any other text as it is.
std::string MaskedOpenRequest(const std::string& text);

// What an open request (a start's argument) names: a "vopa" link, opened as a
// computer of its own that joins no list, or a computer file by its path;
// anything else only logs.
class OpenRequestHandler {
public:
    using Open = std::function<void(const std::shared_ptr<ServerContact>&)>;

    // `taken` tells the UniqueIds of the listed computers, which a file may not borrow.
    OpenRequestHandler(std::shared_ptr<LogComponent> log, Open open, UniqueIdTaken taken);

    void Handle(const std::string& text) const;

private:
    void OpenFile(const std::string& path) const;

    const std::shared_ptr<LogComponent> log_;
    const Open open_;
    const UniqueIdTaken taken_;
};

}  // namespace vopa
