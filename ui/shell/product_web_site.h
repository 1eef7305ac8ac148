#pragma once

namespace vopa {

// The product web site, whose pages are reached under "/redir/...", and its
// account page on Twitter: settings of the build.
inline constexpr char kProductWebSite[] = VOPA_WEB_SITE;
inline constexpr char kProductTwitterPage[] = VOPA_TWITTER_PAGE;

}  // namespace vopa
