/*
 * Gives the logger two sinks built on the same log folder and file stem: one for daily files, one
 * for a config path.
 */
#include "base/init_logging.h"

#include <memory>
#include <string>

#include "base/daily_file_sink.h"
#include "base/json_config_sink.h"
#include "base/log_directory.h"
#include "base/logger.h"
#include "base/path.h"

namespace vopa {
namespace {

constexpr int kKeptLogFiles = 7;
constexpr int kOwnerOnlyFolder = 7;
// Read 1 plus write 2, which becomes mode 0600.
constexpr int kOwnerOnlyFile = 3;

}  // namespace

void InitLogging(const QString& applicationName, const QString& stem) {
    SetApplicationName(applicationName.toStdString());
    const std::string folder = LogDirectoryPath(false);
    const std::string fileStem = stem.toStdString();
    const auto& logger = Logger::Instance();
    auto daily =
        std::make_shared<DailyFileSink>(folder, fileStem, "log", kKeptLogFiles, kOwnerOnlyFolder, kOwnerOnlyFile);
    // The stem runs straight into the suffix: "Viewer" gives "ViewerLogger.cfg".
    auto config = std::make_shared<JSONConfigSink>(logger, PathJoin(folder, fileStem + "Logger.cfg"));
    logger->SetSinks({std::move(daily), std::move(config)});
}

}  // namespace vopa
