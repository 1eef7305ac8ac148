/*
 * Drives JSONConfigSink with a real file, hand-set modification times and a manual clock, and
 * checks the levels of components and the messages the sink logs. WriteConfig sets up the file,
 * MakeSink loads it in the constructor, and Deliver or a direct Load triggers later looks. The
 * bad-file suite starts from good rules and checks that a broken text leaves them in force. The
 * last tests call ParseRules alone and look at the rules themselves.
 */
#include "base/logging/json_config_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "base/logging/log_component.h"
#include "base/logging/log_level.h"
#include "base/testing/instance_capture.h"
#include "base/testing/manual_clock.h"
#include "platform/testing/file_status.h"
#include "platform/testing/scoped_temp_dir.h"

namespace vopa {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using platform::testing::ScopedTempDir;
using platform::testing::SetModified;
using testing::InstanceCapture;
using testing::ManualClock;

// Both comment styles, an extra member and overlapping patterns in one text: "main" matches only
// the first rule and gets DEBUG, "rdsess" matches both and gets WARN from the later one.
constexpr char kTwoRules[] = R"(// every component at debug, the session ones at warn
[
  {"regex": ".*", "level": "debug"}, /* the last match wins */
  {"regex": "rds.*", "level": "warn", "note": "ignored"}
])";

// The sink replaces the rules of a logger of its own, so that the process-wide
// logger, which carries the sink's own messages to a capture, stays apart.
class JSONConfigSinkTest : public ::testing::Test {
protected:
    // TRACE lets through the quietest messages too, such as the one for a missing or unchanged
    // file, which Said then finds.
    JSONConfigSinkTest() {
        Logger::Instance()->SetLevelRules({Logger::LevelRule("logger\\.json", "trace")});
    }
    ~JSONConfigSinkTest() override {
        // The process-wide logger outlives the test: the component goes back to INFO first, then
        // the rule list is emptied.
        Logger::Instance()->SetLevelRules({Logger::LevelRule("logger\\.json", "info")});
        Logger::Instance()->SetLevelRules({});
    }

    std::unique_ptr<JSONConfigSink> MakeSink() {
        return std::make_unique<JSONConfigSink>(logger_, path_, clock_.AsClock());
    }

    void WriteConfig(const std::string& content, int64_t modified) {
        dir_.WriteFile("ViewerLogger.cfg", content);
        // Set by hand since the sink compares modification times; two writes in quick succession
        // could otherwise carry the same one.
        SetModified(path_, modified);
    }

    // Delivers one entry to the sink, as the logger does for each entry.
    static void Deliver(JSONConfigSink& sink) {
        // The content is of no interest, as Log doesn't look at the entry.
        static const LogEntry entry;
        sink.Log(entry);
    }

    // What the sink said at `level` and above, in order.
    std::vector<std::string> Said(int32_t level = LogLevel::Trace) const {
        std::vector<std::string> texts;
        for (const auto& entry : capture_.entries()) {
            if (entry.component == "logger.json" && entry.level >= level) texts.push_back(entry.text);
        }
        return texts;
    }

    const ScopedTempDir dir_;
    const std::string path_ = dir_.Child("ViewerLogger.cfg");
    ManualClock clock_;
    const std::shared_ptr<Logger> logger_ = Logger::Create();
    // Fetched before a sink exists, so the tests see whether new rules reach components already
    // handed out.
    const std::shared_ptr<LogComponent> main_ = logger_->GetComponent("main");
    const std::shared_ptr<LogComponent> rdsess_ = logger_->GetComponent("rdsess");
    const InstanceCapture capture_;
};

TEST_F(JSONConfigSinkTest, WithoutAFileNothingChanges) {
    auto sink = MakeSink();
    Deliver(*sink);
    EXPECT_EQ(main_->level(), LogLevel::Info);
    EXPECT_EQ(rdsess_->level(), LogLevel::Info);
    // One message comes from the constructor's Load, the other from the first delivered entry,
    // which doesn't wait for the interval.
    EXPECT_THAT(Said(), ElementsAre("Config file not found: " + path_, "Config file not found: " + path_));
}

TEST_F(JSONConfigSinkTest, AFilePresentAtConstructionAppliesAtOnce) {
    WriteConfig(kTwoRules, 1'700'000'000);
    auto sink = MakeSink();
    EXPECT_EQ(main_->level(), LogLevel::Debug);
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);
    // Looked up only after the load, so the rules must also apply to new components; "rds.*"
    // covers the child's whole name.
    EXPECT_EQ(logger_->GetComponent("rdsess.child")->level(), LogLevel::Warn);
    EXPECT_THAT(Said(), ElementsAre("Loading config file: " + path_, "Applying 2 regex rules"));
}

TEST_F(JSONConfigSinkTest, AFileWrittenLaterAppliesAtTheFirstEntryPastTenSeconds) {
    auto sink = MakeSink();
    Deliver(*sink);  // the first entry always checks
    WriteConfig(kTwoRules, 1'700'000'000);

    // Lands exactly on the time of the next check, which is still too early; the smallest step
    // further on is enough.
    clock_.Advance(TimeVal{10, 0});
    Deliver(*sink);
    EXPECT_EQ(rdsess_->level(), LogLevel::Info) << "checked again before 10 seconds had passed";

    clock_.Advance(TimeVal{0, 1});
    Deliver(*sink);
    EXPECT_EQ(main_->level(), LogLevel::Debug);
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);
    EXPECT_THAT(Said(LogLevel::Debug), ElementsAre("Loading config file: " + path_, "Applying 2 regex rules"));
}

TEST_F(JSONConfigSinkTest, OnlyANewerModificationTimeIsTakenUp) {
    WriteConfig(kTwoRules, 1'700'000'000);
    auto sink = MakeSink();

    // Levels changed by someone else show whether the file was applied again.
    logger_->SetLevelRules({Logger::LevelRule("rdsess", "trace")});
    // Same modification time, so the file is left alone and TRACE stays.
    sink->Load();
    EXPECT_EQ(rdsess_->level(), LogLevel::Trace);

    SetModified(path_, 1'700'000'001);  // touched, same content
    sink->Load();
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);

    WriteConfig(R"([{"regex": "rds.*", "level": "off"}])", 1'600'000'000);  // changed, but set back
    // A time older than the one last taken up counts as unchanged, so "off" isn't applied.
    sink->Load();
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);

    EXPECT_THAT(Said(), ElementsAre("Loading config file: " + path_, "Applying 2 regex rules",
                                    "Config file has not changed since it was last loaded",
                                    "Loading config file: " + path_, "Applying 2 regex rules",
                                    "Config file has not changed since it was last loaded"));
}

TEST_F(JSONConfigSinkTest, UnknownLevelNamesAreRulesThatChangeNothing) {
    WriteConfig(R"([{"regex": "rds.*", "level": "warn"},
                    {"regex": "rds.*", "level": "DEBUG"},
                    {"regex": ".*", "level": "error"}])",
                1'700'000'000);
    auto sink = MakeSink();
    // Rules with an unknown level still count, hence 3; their pattern is empty, so they match no
    // named component and the first rule's WARN stands.
    EXPECT_THAT(Said(LogLevel::Debug), ElementsAre("Loading config file: " + path_, "Applying 3 regex rules"));
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);
    EXPECT_EQ(main_->level(), LogLevel::Info);
}

TEST_F(JSONConfigSinkTest, AFileThatCannotBeReadKeepsTheRulesAndSaysSo) {
    WriteConfig(kTwoRules, 1'700'000'000);
    auto sink = MakeSink();
    std::filesystem::remove(path_);
    std::filesystem::create_directory(path_);  // has a status, but no content to read
    SetModified(path_, 1'700'000'100);
    sink->Load();
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);
    // The check above uses the component held since the start, this one a fresh lookup against the
    // rules in force.
    EXPECT_EQ(logger_->GetComponent("rdsess")->level(), LogLevel::Warn) << "the rules in force were dropped";
    EXPECT_THAT(Said(LogLevel::Error), ElementsAre("Could not read config file: " + path_));
}

struct BadFileCase {
    const char* label;
    std::string content;
    std::vector<std::string> errors;  // an entry ending in '*' is a prefix
};

void PrintTo(const BadFileCase& value, std::ostream* out) { *out << value.label; }

class JSONConfigSinkBadFileTest : public JSONConfigSinkTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(JSONConfigSinkBadFileTest, KeepsTheRulesInForce) {
    WriteConfig(kTwoRules, 1'700'000'000);
    auto sink = MakeSink();
    // The later time matters: with the same one Load would stop before reading the bad text.
    WriteConfig(GetParam().content, 1'700'000'100);
    sink->Load();

    EXPECT_EQ(main_->level(), LogLevel::Debug);
    EXPECT_EQ(rdsess_->level(), LogLevel::Warn);
    EXPECT_EQ(logger_->GetComponent("rdsess")->level(), LogLevel::Warn) << "the rules in force were replaced";

    std::vector<::testing::Matcher<std::string>> expected;
    for (const auto& error : GetParam().errors) {
        if (error.ends_with('*')) expected.push_back(StartsWith(error.substr(0, error.size() - 1)));
        else expected.push_back(error);
    }
    EXPECT_THAT(Said(LogLevel::Error), ElementsAreArray(expected));
}

// A broken element gives two errors, the detail from ParseRules and the refusal from Load; an
// empty array is valid text and gives only the second. The "off" rules show that good elements
// beside a bad one aren't applied either.
INSTANTIATE_TEST_SUITE_P(
    Files, JSONConfigSinkBadFileTest,
    ::testing::Values(
        BadFileCase{"object instead of array",
                    R"({"regex": ".*", "level": "off"})",
                    {"Expected array in config", "Not apply regex rules"}},
        BadFileCase{"second of three lacks level",
                    R"([{"regex": "a", "level": "off"}, {"regex": "b"}, {"regex": "c", "level": "off"}])",
                    {"Required 'regex' and 'level'", "Not apply regex rules"}},
        BadFileCase{"empty regex", R"([{"regex": "", "level": "off"}])",
                    {"Required 'regex' and 'level'", "Not apply regex rules"}},
        BadFileCase{"level holds an object", R"([{"regex": ".*", "level": {"name": "off"}}])",
                    {"Required 'regex' and 'level'", "Not apply regex rules"}},
        BadFileCase{"element not an object", R"([{"regex": ".*", "level": "off"}, "rds.*"])",
                    {"Expected object inside config array", "Not apply regex rules"}},
        BadFileCase{"empty array", "[ ]", {"Not apply regex rules"}},
        BadFileCase{"syntax error",
                    "[\n  {\"regex\": \".*\", \"level\": \"off\"",
                    {"Could not parse config: * Line 2*", "Not apply regex rules"}},
        BadFileCase{"empty file", "", {"Could not parse config: *", "Not apply regex rules"}},
        BadFileCase{"nested past the parser's limit", std::string(5000, '['),
                    {"Could not parse config: *", "Not apply regex rules"}}));

TEST(JSONConfigSinkParseTest, NumbersAndBooleansAreTakenAsText) {
    // The number becomes the pattern "42"; true becomes the level name "true", which isn't known,
    // so that rule alone is refused and the list still holds both.
    const auto rules = JSONConfigSink::ParseRules(R"([{"regex": 42, "level": "off"}, {"regex": "x", "level": true}])");
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_TRUE(rules[0].Matches("42"));
    EXPECT_EQ(rules[0].level(), LogLevel::Off);
    EXPECT_EQ(rules[1].error(), "Bad level: true");
}

TEST(JSONConfigSinkParseTest, RulesPastTheBoundsAreRefusedWithTheirReason) {
    std::string text = R"([{"regex": "\\pL{400}", "level": "off"})";
    // Together with the first rule this makes 257. The first one fails to compile but takes up a
    // place, so indexes 0 to 255 fill the limit and index 256 is the one refused for it.
    for (std::size_t i = 1; i <= JSONConfigSink::kMaxRules; ++i) text += R"(, {"regex": "x.*", "level": "off"})";
    text += "]";
    const auto rules = JSONConfigSink::ParseRules(text);
    ASSERT_EQ(rules.size(), JSONConfigSink::kMaxRules + 1);
    EXPECT_EQ(rules[0].error(), "pattern too large - compile failed");
    EXPECT_EQ(rules[1].error(), "");
    EXPECT_EQ(rules[JSONConfigSink::kMaxRules - 1].error(), "");
    EXPECT_EQ(rules[JSONConfigSink::kMaxRules].error(), "More than 256 rules");
    for (const auto& refused : {rules.front(), rules.back()}) {
        EXPECT_EQ(refused.level(), LogLevel::Info);
        // A refused rule has the empty pattern, which matches an empty name and nothing else, so
        // it changes no named component.
        EXPECT_TRUE(refused.Matches(""));
        EXPECT_FALSE(refused.Matches("x1"));
    }
}

}  // namespace
}  // namespace vopa
