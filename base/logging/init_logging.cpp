/*
 * Puts the daily log files and the rule file into one folder under a shared stem, so "Viewer"
 * gives "ViewerLogger.cfg", and installs both sinks with one SetSinks call.
 */
#include "base/logging/init_logging.h"

#include <memory>
#include <string>

#include "base/files/path.h"
#include "base/logging/daily_file_sink.h"
#include "base/logging/json_config_sink.h"
#include "base/logging/log_directory.h"
#include "base/logging/logger.h"

namespace vopa {
namespace {

constexpr int kKeptLogFiles = 7;
constexpr int kOwnerOnlyFolder = 7;
constexpr int kOwnerOnlyFile = 3;

}  // namespace

void InitLogging(const QString& applicationName, const QString& stem) {
    // Has to come before LogDirectoryPath, since the log folder's path contains the application
    // name.
    SetApplicationName(applicationName.toStdString());
    const std::string folder = LogDirectoryPath(false);
    const std::string fileStem = stem.toStdString();
    const auto& logger = Logger::Instance();
    auto daily =
        std::make_shared<DailyFileSink>(folder, fileStem, "log", kKeptLogFiles, kOwnerOnlyFolder, kOwnerOnlyFile);
    // Building this sink already loads the rule file, before SetSinks runs.
    auto config = std::make_shared<JSONConfigSink>(logger, PathJoin(folder, fileStem + "Logger.cfg"));
    logger->SetSinks({std::move(daily), std::move(config)});
}

}  // namespace vopa
