/*
 * Turns a contact's settings into the text of an .rdp file, one line per setting in a fixed order.
 * Some values are constant, others come from the record, where stored codes are first translated
 * into the file's own numbers. The password entry is left empty, so the password has to reach the
 * client another way.
 */
#include "session/rdp/rdp_file_contents.h"

#include <string_view>

#include "contacts/server_contact.h"
#include "contacts/server_contact_views.h"

namespace vopa {
namespace {

const char* Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

std::string RdpAudioMode(const ServerContact& contact) {
    // The stored codes and the file's numbers don't run in parallel: a stored 0 becomes 2, while a
    // stored 2 falls to the default and becomes 0.
    switch (contact.GetInt("AudioPlaybackCode")) {
        case 0:
            return "2";
        case 1:
        case 3:
            return "1";
        default:
            return "0";
    }
}

std::string RdpSessionBpp(const ServerContact& contact) {
    // The record holds an index and not a number of bits: 2 gives 16 and 3 gives 24. Values
    // without a case of their own get 32.
    switch (GetColorDepth(contact)) {
        case 0:
            return "8";
        case 2:
            return "16";
        case 3:
            return "24";
        default:
            return "32";
    }
}

std::string RdpFileContents(const ServerContact& contact, const std::string& fullAddress) {
    const int32_t performance = contact.GetInt("RdpPerformanceFlags");
    // Used for two lines: 0 gives screen mode 1 without multimon, 1 gives mode 2 without it, and 2
    // gives mode 2 with it.
    const int32_t startIn = contact.GetInt("ServerStartInWindowType");
    // Tests one bit of the mask. A value of 9, which is 8 + 1, writes 1 for themes and wallpaper
    // and 0 for the other three lines.
    auto performanceFlag = [&](int32_t bit) { return Flag((performance & bit) != 0); };
    // The keys already contain the type mark and both colons, so the loop below joins key and
    // value directly: "session bpp:i:" and "32" give "session bpp:i:32".
    const std::pair<std::string_view, std::string> lines[] = {
        {"alternate shell:s:", ""},
        {"audioMode:i:", RdpAudioMode(contact)},
        {"authentication level:i:", "2"},
        {"autoReconnectionEnabled:i:", "1"},
        {"compression:i:", "1"},
        {"connect to console:i:", "0"},
        {"disable cursor setting:i:", "0"},
        {"connection type:i:", "7"},
        {"bandwidthautodetect:i:", "1"},
        {"networkautodetect:i:", "1"},
        {"disable themes:i:", performanceFlag(8)},
        {"disable wallpaper:i:", performanceFlag(1)},
        {"disable full window drag:i:", performanceFlag(2)},
        {"disable menu anims:i:", performanceFlag(4)},
        {"allow font smoothing:i:", performanceFlag(128)},
        {"bitmapcachepersistenable:i:", Flag(!contact.GetBool("RdpDisableBitmapCaching"))},
        {"Screen Mode Id:i:", startIn == 0 ? "1" : "2"},
        {"use multimon:i:", Flag(startIn == 2)},
        {"displayconnectionbar:i:", Flag(contact.GetBool("RDPConnectionBarInFullscreen"))},
        {"EnableCredSspSupport:i:", "1"},
        {"administrative session:i:", Flag(contact.GetBool("RdpConsoleSession"))},
        {"redirectclipboard:i:", Flag(contact.GetBool("ClipboardRedirection"))},
        {"redirectprinters:i:", Flag(contact.GetBool("RdpPrinterRedirection"))},
        {"session bpp:i:", RdpSessionBpp(contact)},
        {"username:s:", contact.GetFullUsername()},
        {"full address:s:", fullAddress},
        {"password 51:b:", ""},
    };
    std::string text;
    for (const auto& [key, value] : lines) {
        text.append(key).append(value).push_back('\n');
    }
    return text;
}

}  // namespace vopa
