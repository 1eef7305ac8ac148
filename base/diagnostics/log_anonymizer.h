#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace vopa {

// Replaces personal data in log text by fixed placeholders, rule after
// rule: the account name, e-mail addresses, IPv4 and IPv6 addresses, and
// two kinds of identifiers. Text is matched byte by byte, so a cut-off or
// malformed UTF-8 sequence is no obstacle.
class LogAnonymizer {
public:
    // `accountName` is the current account, "name" or "domain\name"; its
    // name part is replaced wherever it follows a separator or starts the
    // text, letter case ignored. Empty: no account rule.
    explicit LogAnonymizer(std::string_view accountName);
    LogAnonymizer(const LogAnonymizer&) = delete;
    LogAnonymizer& operator=(const LogAnonymizer&) = delete;
    ~LogAnonymizer();

    std::string Apply(const std::string& text) const;

    // The placeholder of every e-mail address.
    static constexpr std::string_view kEmailPlaceholder = "someone@example.invalid";

private:
    std::unique_ptr<re2::RE2> account_;
};

}  // namespace vopa
