#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include "platform/testing/temp_config_folders.h"

namespace vopa::testing {

// Temporary configuration folders that also hold Qt's default settings
// (QSettings() of "Vopa Desktop"/"Client"), where secure values fall back to.
class TempSettingsFolders : public platform::testing::TempConfigFolders {
public:
    TempSettingsFolders() {
        QCoreApplication::setOrganizationName("Vopa Desktop");
        QCoreApplication::setApplicationName("Client");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(configHome().string()));
    }
};

}  // namespace vopa::testing
