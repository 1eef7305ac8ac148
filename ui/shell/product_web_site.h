#pragma once

namespace vopa {

// The product web site; its pages are reached under "/redir/...".
inline constexpr char kProductWebSite[] = "https://vopa-desktop.example";

}  // namespace vopa
