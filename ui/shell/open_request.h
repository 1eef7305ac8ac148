#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/logging/log_component.h"
#include "contacts/read_contact_file.h"

namespace vopa {

class ServerContact;

// What an open request (a start's argument) names: a "vopa" link, opened as a
// computer of its own that joins no list, or a computer file by its path;
// anything else only logs. The log shows a link with its secrets masked.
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
