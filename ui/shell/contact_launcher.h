#pragma once

#include <memory>

namespace vopa {

class ServerContact;

// Opens a computer the user chose: the chain of launch decisions.
class ContactLauncher {
public:
    virtual ~ContactLauncher() = default;
    virtual void ConnectToContact(const std::shared_ptr<ServerContact>& contact) = 0;
};

}  // namespace vopa
