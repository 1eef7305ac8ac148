#include "base/logging/level_rule.h"

#include <re2/re2.h>

#include "base/logging/log_level.h"

namespace vopa {
namespace {

std::shared_ptr<const re2::RE2> Compile(const std::string& pattern) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    return std::make_shared<const re2::RE2>(pattern, options);
}

}  // namespace

LevelRule::LevelRule(const std::string& pattern, const std::string& levelName)
    : pattern_(Compile(pattern)), level_(LogLevel::Info) {
    if (const auto level = LogLevel::FromRuleName(levelName)) {
        level_ = *level;
    } else {
        error_ = "Bad level: " + levelName;
    }
    if (error_.empty() && !pattern_->ok()) error_ = pattern_->error();
    if (!error_.empty()) {
        pattern_ = Compile("");
        level_ = LogLevel::Info;
    }
}

bool LevelRule::Matches(std::string_view componentName) const {
    return re2::RE2::FullMatch(componentName, *pattern_);
}

}  // namespace vopa
