/*
 * Turns the text of a rule file into level rules for a logger, driven by the entries delivered to
 * it. Log decides whether enough time has passed, Load whether the file is newer than
 * lastModified_, and ParseRules whether its text is usable; only a non-empty result reaches
 * SetLevelRules. The sink's own messages go through the process-wide logger, which need not be
 * logger_.
 */
#include "base/logging/json_config_sink.h"

#include <fmt/format.h>
#include <json/value.h>

#include <optional>

#include "base/files/file_info.h"
#include "base/logging/log.h"
#include "base/strings/parse_json.h"
#include "platform/owner_only_file.h"

namespace vopa {
namespace {

// Texts, numbers and booleans as the parser writes them; anything else as missing.
std::string MemberText(const Json::Value& element, const char* name) {
    // On a const value a missing name yields the null value, which falls through to the empty text
    // that ParseRules refuses.
    const Json::Value& member = element[name];
    if (member.isString() || member.isNumeric() || member.isBool()) return member.asString();
    return {};
}

}  // namespace

JSONConfigSink::JSONConfigSink(std::shared_ptr<Logger> logger, std::string path, Clock monotonicClock)
    : path_(std::move(path)), now_(std::move(monotonicClock)), logger_(std::move(logger)) {
    Load();
}

JSONConfigSink::~JSONConfigSink() = default;

void JSONConfigSink::Log(const LogEntry&) {
    // Equal still counts as too early: after a check at 100 s the next one needs more than 110 s.
    if (now_().TotalMicroseconds() <= nextCheck_.TotalMicroseconds()) return;
    Load();
    // The clock is read again so that the interval starts after the load, not before it.
    nextCheck_ = now_() + TimeVal{kCheckIntervalSeconds, 0};
}

void JSONConfigSink::Load() {
    const auto& log = GetLogComponent();
    FileInfo file;
    if (!FileInfo::FromPath(path_, file)) {
        VOPA_LOG_TRACE(log, "Config file not found: {}", path_);
        return;
    }
    if (file.modified.TotalMicroseconds() <= lastModified_.TotalMicroseconds()) {
        VOPA_LOG_TRACE(log, "Config file has not changed since it was last loaded");
        return;
    }
    // Taken before reading: a bad file is not read again until it changes.
    lastModified_ = file.modified;
    VOPA_LOG_DEBUG(log, "Loading config file: {}", path_);
    std::string content;
    if (platform::ReadWholeFile(path_, &content) != 0) {
        VOPA_LOG_ERROR(log, "Could not read config file: {}", path_);
        return;
    }
    const auto rules = ParseRules(content);
    // Empty stands for a refused text as well as for an empty array, so a file can't clear the
    // rules by holding "[ ]".
    if (rules.empty()) {
        VOPA_LOG_ERROR(log, "Not apply regex rules");
        return;
    }
    VOPA_LOG_DEBUG(log, "Applying {} regex rules", rules.size());
    logger_->SetLevelRules(rules);
}

std::vector<Logger::LevelRule> JSONConfigSink::ParseRules(const std::string& text) {
    const auto& log = GetLogComponent();
    std::string errors;
    const std::optional<Json::Value> root = ParseJson(text, JsonSyntax::Relaxed, &errors);
    if (!root) {
        VOPA_LOG_ERROR(log, "Could not parse config: {}", errors);
        return {};
    }
    if (!root->isArray()) {
        VOPA_LOG_ERROR(log, "Expected array in config");
        return {};
    }
    std::vector<Logger::LevelRule> rules;
    for (const auto& element : *root) {
        // One bad element drops the whole list, including the rules gathered before it.
        if (!element.isObject()) {
            VOPA_LOG_ERROR(log, "Expected object inside config array");
            return {};
        }
        const std::string pattern = MemberText(element, "regex");
        const std::string levelName = MemberText(element, "level");
        if (pattern.empty() || levelName.empty()) {
            VOPA_LOG_ERROR(log, "Required 'regex' and 'level'");
            return {};
        }
        // The 257th rule and those after it become harmless rules that carry their reason, while
        // the first 256 stay as they are.
        if (rules.size() < kMaxRules) {
            rules.emplace_back(pattern, levelName);
        } else {
            rules.push_back(LevelRule::Refused(fmt::format("More than {} rules", kMaxRules)));
        }
    }
    return rules;
}

const std::shared_ptr<Logger::LogComponent>& JSONConfigSink::GetLogComponent() {
    static const auto component = Logger::Instance()->GetComponent("logger.json");
    return component;
}

}  // namespace vopa
