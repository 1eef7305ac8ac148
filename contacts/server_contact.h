#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "contacts/serializable_contact.h"

namespace vopa {

// The record of one remote computer: the base properties plus its
// connection settings, with "TypeCode" 1.
class ServerContact : public SerializableContact {
public:
    // The settings level UpgradeSettings brings a record to.
    static constexpr int32_t kSettingsLevel = 2;

    ServerContact();
    // The computer under that UniqueId.
    explicit ServerContact(std::string_view uniqueId);
    ~ServerContact() override;

    // Level 1: Corran computers open in a window. Level 2: Corran computers
    // play sound here. Changes go through the setters, so they signal and
    // are stored at the next save.
    void UpgradeSettings() override;

    // "OSTypeCode" when it is Windows or Mac, else unknown.
    int32_t GetOSType() const;

private:
    struct AddingEach {};
    // Adds every property one by one: done once, for the record whose
    // properties the others copy.
    explicit ServerContact(AddingEach);
    static const PropertyMap& Defaults();
};

// A new computer with the defaults of protocol 0 (RDP), 1 (VNC) or 2
// (Corran); none for any other code. RDP and VNC keep port 0 for whoever
// knows the address.
std::unique_ptr<ServerContact> CreateServerContact(int32_t protocol);

}  // namespace vopa
