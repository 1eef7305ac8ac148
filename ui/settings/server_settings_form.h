#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "contacts/preferences.h"
#include "contacts/proto/input_profiles.pb.h"
#include "contacts/server_contact.h"

namespace vopa {

using ServerContacts = std::vector<std::shared_ptr<ServerContact>>;

// The pages of the per-computer settings window.
enum class ServerSettingsPage {
    Address,
    AutoLogon,
    Display,
    RtcSharing,
    InputProfile,
    RdpQuality,
    RdpSharing,
    RdpPerformance,
    Privacy,
    About,
};

// What one field of the window shows. With several computers a field shows
// the value they share, or its multiple-values state: a flagged text, a
// partially checked box, a radio group with nothing checked, a blank entry.
enum class CheckState { Unchecked, Checked, Partial };

struct TextField {
    std::string text;
    bool multiple = false;
};

// A radio group: the checked button's id, none when the computers differ
// or no button stands for their value.
struct RadioField {
    std::optional<int32_t> checked;
};

template <typename Value>
struct ChoiceField {
    struct Entry {
        std::string text;
        Value value{};
        bool separator = false;
    };
    std::vector<Entry> entries;
    int current = -1;

    const Value* CurrentValue() const {
        if (current < 0 || current >= static_cast<int>(entries.size()) || entries[current].separator) return nullptr;
        return &entries[current].value;
    }
};

// The window's fields as loaded from the selected computers, and as the
// user left them. Texts of fixed entries are the untranslated originals.
struct ServerSettingsFields {
    std::vector<ServerSettingsPage> pages;
    bool rdpSharingSharedWithCorran = false;  // "Sharing (RDP)"
    std::optional<std::string> titleName;     // none for several computers

    TextField name;
    TextField address;
    TextField username;
    TextField password;

    // Display page.
    bool displaysInVisible = false;
    RadioField displaysIn;  // 0 single window, 1 separate windows
    RadioField startIn;
    bool fullscreenOnAllDisplaysVisible = true;
    bool resolutionVisible = true;
    ChoiceField<int32_t> resolution;  // 0 blank, 1 same as remote, 2 match current display
    bool connectionBarVisible = false;
    CheckState connectionBar = CheckState::Unchecked;
    bool virtualDisplaysVisible = false;
    ChoiceField<int32_t> virtualDisplays;  // -2 blank, -1 none, 0 same as this PC, 1 to 4

    RadioField colorQuality;
    RadioField rdpAudio;
    CheckState playAudio = CheckState::Unchecked;
    // Themes, Wallpaper, Windows Drag, Menu Animation, High Quality Fonts.
    std::array<CheckState, 5> performance{};
    CheckState bitmapCaching = CheckState::Unchecked;

    // Keyboard & Mouse page: a blank entry (no id) for differing profiles,
    // "Auto" (the empty id), then the store's profiles.
    ChoiceField<std::optional<std::string>> inputProfile;
    CheckState cursorUpdates = CheckState::Unchecked;

    CheckState privacyMode = CheckState::Unchecked;

    TextField machineId;
    TextField os;
};

// The bits of "RdpPerformanceFlags" behind the five "When connected show"
// boxes, in their order, and whether a checked box sets its bit.
struct PerformanceBox {
    int32_t bit;
    bool setWhenChecked;
};
const std::array<PerformanceBox, 5>& PerformanceBoxes();

// The address as the window shows it: a host with more than one ":" in
// brackets, the port after a ":" unless it is 0.
std::string FormatAddress(const std::string& host, int32_t port);

struct ParsedAddress {
    std::string host;
    uint16_t port = 0;  // 0: no port given
};
// "[host]:port", "host:port" or "host"; none for a "[" without "]", a host
// over 511 bytes or a port outside 0 to 65535.
std::optional<ParsedAddress> ParseAddress(const std::string& text);

// Loads the fields from the selection and writes them back: the widget-free
// half of the per-computer settings window.
class ServerSettingsForm {
public:
    ServerSettingsForm(Preferences& preferences, std::shared_ptr<LogComponent> log);

    // The computers to edit, in selection order; never empty while shown.
    void SetContacts(ServerContacts contacts);
    const ServerContacts& contacts() const { return contacts_; }
    const ServerContacts& rdpContacts() const { return rdpContacts_; }

    ServerSettingsFields Load(const client::InputProfiles& profiles) const;
    // The profile entry, "Cursor Updates" and "Play Audio": what follows a
    // change of the profile store.
    void LoadInputProfilePage(const client::InputProfiles& profiles, ServerSettingsFields& fields) const;
    // Writes what the user set into every computer and asks for each to be
    // stored.
    void Save(const ServerSettingsFields& fields) const;

private:
    void SaveCorranDisplay(const ServerSettingsFields& fields, ServerContact& contact) const;
    void SaveRdp(const ServerSettingsFields& fields, ServerContact& contact) const;
    void SaveCorranInput(const ServerSettingsFields& fields, ServerContact& contact) const;

    Preferences& preferences_;
    const std::shared_ptr<LogComponent> log_;
    ServerContacts contacts_;
    ServerContacts rdpContacts_;
};

}  // namespace vopa
