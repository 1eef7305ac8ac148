#pragma once

namespace vopa {

// The product web site; its pages are reached under "/redir/...".
inline constexpr char kProductWebSite[] = "https://www.vopadesktop.com";

}  // namespace vopa
