/*
 * Checks how level rules set component levels, how components enter and leave a logger's registry,
 * and what keeps a logger alive. The tests of rules and components make their own logger with
 * Logger::Create, which starts without rules, sinks or filter, so they leave the process-wide one
 * alone. Entries are delivered on another thread, so the test that reads a sink flushes the
 * dispatcher first.
 */
#include "base/logging/logger.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/logging/log.h"
#include "base/logging/log_dispatcher.h"
#include "base/testing/capture_sink.h"

namespace vopa {
namespace {

using Rules = std::vector<std::pair<std::string, std::string>>;

// A bad pattern or level name still yields a rule in the list, so the table can cover bad rules
// too.
std::vector<LevelRule> MakeRules(const Rules& rules) {
    std::vector<LevelRule> out;
    for (const auto& [pattern, level] : rules) out.emplace_back(pattern, level);
    return out;
}

struct RuleCase {
    const char* label;
    Rules rules;
    const char* component;
    int32_t expectedLevel;
};
// Makes a failed case show its label instead of its raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.label; }

class LevelRuleTableTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LevelRuleTableTest, NewComponentTakesLevelOfLastMatchingRule) {
    const auto& param = GetParam();
    auto logger = Logger::Create();
    logger->SetLevelRules(MakeRules(param.rules));
    EXPECT_EQ(logger->GetComponent(param.component)->level(), param.expectedLevel);
}

// Several rows rest on a bad rule not matching "main". In UpperCaseName both "INFO" rules are bad
// and only "trace" counts; if the last one matched, the level would be INFO. ErrorIsNoRuleName and
// UnknownName end at INFO because no rule applies. WholeNameOnly shows that a pattern must cover
// the complete name: "rds" does not match "rdsess".
INSTANTIATE_TEST_SUITE_P(
    Rules, LevelRuleTableTest,
    ::testing::Values(
        RuleCase{"NoRules", {}, "main", LogLevel::Info},
        RuleCase{"LastMatchWins", {{".*", "debug"}, {"rds.*", "warn"}}, "rdsess", LogLevel::Warn},
        RuleCase{"OnlyFirstMatches", {{".*", "debug"}, {"rds.*", "warn"}}, "main", LogLevel::Debug},
        RuleCase{"ReverseOrder", {{"rds.*", "warn"}, {".*", "debug"}}, "rdsess", LogLevel::Debug},
        RuleCase{"WholeNameOnly", {{"rds", "warn"}}, "rdsess", LogLevel::Info},
        RuleCase{"CaseSensitivePattern", {{"RDSESS", "warn"}}, "rdsess", LogLevel::Info},
        RuleCase{"ErrorIsNoRuleName", {{".*", "error"}}, "main", LogLevel::Info},
        RuleCase{"UpperCaseName", {{".*", "INFO"}, {".*", "trace"}, {".*", "INFO"}}, "main", LogLevel::Trace},
        RuleCase{"UnknownName", {{".*", "verbose"}}, "main", LogLevel::Info},
        RuleCase{"BadPattern", {{"[", "trace"}}, "main", LogLevel::Info},
        RuleCase{"Off", {{"ma.n", "off"}}, "main", LogLevel::Off},
        RuleCase{"Sensitive", {{"m.*", "sensitive"}}, "main", LogLevel::Sensitive},
        RuleCase{"DottedChild", {{"rtc_sess\\..*", "trace"}}, "rtc_sess.ctl", LogLevel::Trace}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LevelRuleTest, BadRulesMatchOnlyTheEmptyNameAndSayWhy) {
    const LevelRule badLevel(".*", "error");
    EXPECT_EQ(badLevel.error(), "Bad level: error");
    EXPECT_EQ(badLevel.level(), LogLevel::Info);
    EXPECT_TRUE(badLevel.Matches(""));
    EXPECT_FALSE(badLevel.Matches("main"));

    const LevelRule badPattern("[", "debug");
    EXPECT_FALSE(badPattern.error().empty());
    // Taken as plain text, "[" would match itself, so this shows that a bad pattern is not
    // compared literally.
    EXPECT_FALSE(badPattern.Matches("["));

    EXPECT_TRUE(LevelRule("a|b", "warn").error().empty());
}

TEST(LoggerTest, SetLevelRulesAppliesToLiveComponentsAndKeepsUnmatchedLevels) {
    auto logger = Logger::Create();
    auto main = logger->GetComponent("main");
    auto rdsess = logger->GetComponent("rdsess");
    logger->SetLevelRules(MakeRules({{"main", "debug"}, {"rd.*", "warn"}, {"rdsess", "trace"}}));
    EXPECT_EQ(main->level(), LogLevel::Debug);
    // Both "rd.*" and "rdsess" match; the later one decides.
    EXPECT_EQ(rdsess->level(), LogLevel::Trace);

    // With no rules left nothing matches, so the live component keeps DEBUG while a new one starts
    // at INFO.
    logger->SetLevelRules({});
    EXPECT_EQ(main->level(), LogLevel::Debug);
    EXPECT_EQ(logger->GetComponent("main")->level(), LogLevel::Info);
}

TEST(LoggerTest, ReleasedComponentLeavesRegistry) {
    auto logger = Logger::Create();
    auto first = logger->GetComponent("same");
    auto second = logger->GetComponent("same");
    EXPECT_NE(first, second);
    EXPECT_EQ(logger->ComponentCount(), 2u);
    first.reset();
    EXPECT_EQ(logger->ComponentCount(), 1u);
    // The released component is no longer in the list that the rules walk through; the remaining
    // one of the same name still is.
    logger->SetLevelRules(MakeRules({{"same", "warn"}}));
    EXPECT_EQ(second->level(), LogLevel::Warn);
}

TEST(LoggerTest, ComponentKeepsItsLoggerAlive) {
    auto logger = Logger::Create();
    auto sink = std::make_shared<testing::CaptureSink>();
    logger->SetSinks({sink});
    auto component = logger->GetComponent("main");
    // A weak pointer watches the logger without prolonging its life.
    std::weak_ptr<Logger> watch = logger;
    logger.reset();
    ASSERT_FALSE(watch.expired());
    component->Log(LogLevel::Info, "still here");
    // The component held the last reference, so releasing it ends the logger. The entry was posted
    // together with the outputs, so it still reaches the sink.
    component.reset();
    EXPECT_TRUE(watch.expired());
    LogDispatcher::Flush();
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"still here"});
}

TEST(LoggerTest, InstanceIsOneProcessWideLogger) {
    EXPECT_EQ(Logger::Instance(), Logger::Instance());
    EXPECT_NE(Logger::Instance(), nullptr);
}

TEST(LogLevelTest, Names) {
    EXPECT_STREQ(LogLevel::Name(LogLevel::Sensitive), "SENSITIVE");
    EXPECT_STREQ(LogLevel::Name(LogLevel::Error), "ERROR");
    EXPECT_STREQ(LogLevel::Name(LogLevel::Off), "OFF");
    EXPECT_STREQ(LogLevel::Name(LogLevel::Always), "ALWAYSLOG");
    EXPECT_STREQ(LogLevel::Name(41), "UNKNOWN");
}

}  // namespace
}  // namespace vopa
