// The logger configuration ("ViewerLogger.cfg"): the first line is a
// component name, the rest the file. Any file gives rules or none, quickly
// and within bounded memory, and applying them to a logger and a component
// does no harm.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/logging/json_config_sink.h"
#include "base/logging/log_component.h"
#include "base/logging/logger.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/log_delivery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vopa::fuzz::DeliverLogsAtEnd logs;
    const auto [name, file] = vopa::fuzz::SplitFirstLine(vopa::fuzz::AsText(data, size));
    const auto rules = vopa::JSONConfigSink::ParseRules(std::string(file));
    const auto logger = vopa::Logger::Create();
    const auto before = logger->GetComponent(std::string(name));
    logger->SetLevelRules(rules);
    const auto after = logger->GetComponent(std::string(name));
    vopa::fuzz::Require(before->level() == after->level(), "rules give a component one level, old or new");
    return 0;
}
