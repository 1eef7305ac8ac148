#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace vopa {

// One rule of the logger configuration: components whose whole name matches
// the pattern get the rule's level. A rule with a bad pattern or an unknown
// level name becomes a harmless rule (empty pattern, INFO) and keeps the
// reason in error().
class LevelRule {
public:
    LevelRule(const std::string& pattern, const std::string& levelName);
    // The harmless rule, refused for `reason`.
    static LevelRule Refused(std::string reason);

    bool Matches(std::string_view componentName) const;
    int32_t level() const { return level_; }
    const std::string& error() const { return error_; }

private:
    LevelRule();
    void Refuse(std::string reason);

    std::shared_ptr<const re2::RE2> pattern_;
    int32_t level_;
    std::string error_;
};

}  // namespace vopa
