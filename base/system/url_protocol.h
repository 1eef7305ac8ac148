#pragma once

#include <memory>
#include <string>

#include "base/logging/log_component.h"

namespace vopa {

// Makes links of `scheme` start `programPath` with the link as its argument,
// for the current user: writes the desktop entry
// "vopa-desktop-client-<scheme>.desktop" into the user's applications folder
// and makes it the default handler of x-scheme-handler/<scheme> with
// xdg-mime. Running it again leaves the same state. False, with one ERROR on
// "urlprotoreg", when a step fails; the steps done stay.
bool RegisterUrlProtocol(const std::string& scheme, const std::string& programPath);

// The file name of the desktop entry RegisterUrlProtocol writes.
std::string UrlProtocolDesktopFileName(const std::string& scheme);

// The component "urlprotoreg".
const std::shared_ptr<LogComponent>& GetUrlProtocolLogComponent();

}  // namespace vopa
