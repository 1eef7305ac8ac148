#include "base/logging/level_rule.h"

#include <re2/re2.h>

#include "base/logging/log_level.h"

namespace vopa {
namespace {

// Far above what a real rule needs (a few hundred bytes for "rds\..*"), yet
// low enough that RE2 gives up quickly on a pattern such as "\pL{400}",
// which would otherwise take seconds to compile.
constexpr int64_t kMaxPatternMemory = 256 * 1024;

std::shared_ptr<const re2::RE2> Compile(const std::string& pattern) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kMaxPatternMemory);
    return std::make_shared<const re2::RE2>(pattern, options);
}

const std::shared_ptr<const re2::RE2>& EmptyPattern() {
    static const auto empty = Compile("");
    return empty;
}

}  // namespace

LevelRule::LevelRule(const std::string& pattern, const std::string& levelName)
    : pattern_(Compile(pattern)), level_(LogLevel::Info) {
    if (const auto level = LogLevel::FromRuleName(levelName)) {
        level_ = *level;
    } else {
        Refuse("Bad level: " + levelName);
    }
    if (error_.empty() && !pattern_->ok()) Refuse(pattern_->error());
}

LevelRule::LevelRule() : pattern_(EmptyPattern()), level_(LogLevel::Info) {}

LevelRule LevelRule::Refused(std::string reason) {
    LevelRule rule;
    rule.error_ = std::move(reason);
    return rule;
}

void LevelRule::Refuse(std::string reason) {
    pattern_ = EmptyPattern();
    level_ = LogLevel::Info;
    error_ = std::move(reason);
}

bool LevelRule::Matches(std::string_view componentName) const {
    return re2::RE2::FullMatch(componentName, *pattern_);
}

}  // namespace vopa
